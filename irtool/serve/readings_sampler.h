// The server's sampler of the readings, from its start into the ring.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ambrix_ir::serve {

class Workbench;

constexpr int kSampleIntervalMs = 1000;

// Takes a sample every kSampleIntervalMs, and never while a request of the
// engineer's holds the hub: it waits for the hub to be free. A slow hub is
// sampled less often (a tenth of the time at most), so the engineer's own
// requests seldom find it busy. Its exchanges are the bus log's polls.
class ReadingsSampler {
public:
    explicit ReadingsSampler(Workbench& workbench);
    ~ReadingsSampler();  // stops and joins
    ReadingsSampler(const ReadingsSampler&) = delete;
    ReadingsSampler& operator=(const ReadingsSampler&) = delete;

private:
    void run();
    bool waitFor(int ms);  // false once stopping

    Workbench& workbench_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ambrix_ir::serve
