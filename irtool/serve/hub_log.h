// The bus log: every exchange with the hub this process makes, as the
// tool's link taps the core's exchange funnel, the last kHubLogSize kept.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ambrix_ir::serve {

struct HubLogEntry {
    uint64_t n;     // from 1, in the order the exchanges ended
    double tMs;     // since the log's start
    std::string node;
    std::string request;  // "IR_CONFIG_GET", or "request" for a code the node does not take
    int result;
    int error;      // 0 when the exchange left none
    size_t bytes;   // of the request's buffer
    bool poll;      // made to sample the readings, not for a request of the engineer's
};

constexpr size_t kHubLogSize = 10000;

class HubLog {
public:
    // Hears the funnel from now on, until destroyed; one log at a time.
    HubLog();
    ~HubLog();
    HubLog(const HubLog&) = delete;
    HubLog& operator=(const HubLog&) = delete;

    // The entries numbered above `after`, oldest first.
    std::vector<HubLogEntry> after(uint64_t after) const;
    double sinceStartMs() const;

    void add(const char* node, uint32_t request, size_t bytes, int result, int error);

    // While one lives, the exchanges of its thread are the readings' polls.
    class PollScope {
    public:
        PollScope();
        ~PollScope();
        PollScope(const PollScope&) = delete;
        PollScope& operator=(const PollScope&) = delete;
    };

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::deque<HubLogEntry> entries_;
    uint64_t last_ = 0;
};

}  // namespace ambrix_ir::serve
