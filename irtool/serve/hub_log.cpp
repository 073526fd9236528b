#include "serve/hub_log.h"

#include <atomic>
#include <stdexcept>

#include "files/hub_messages.h"
#include "core/hub/exchange.h"
#include "core/hub/hub_nodes.h"

namespace ambrix_ir::serve {

namespace {

std::atomic<HubLog*> gLog{nullptr};

void observe(const char* node, uint32_t request, const void*, size_t length, const HubExchange& exchange) {
    if (HubLog* log = gLog.load()) {
        // The funnel is the core's, which has no exceptions: none may leave.
        try {
            log->add(node, request, length, exchange.result, exchange.error);
        } catch (...) {
        }
    }
}

}  // namespace

HubLog::HubLog() {
    HubLog* none = nullptr;
    if (!gLog.compare_exchange_strong(none, this)) throw std::logic_error("a second bus log");
    setHubExchangeObserver(observe);
}

// Destroyed once no exchange runs: the server has stopped by then.
HubLog::~HubLog() {
    setHubExchangeObserver(nullptr);
    gLog.store(nullptr);
}

double HubLog::sinceStartMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void HubLog::add(const char* node, uint32_t request, size_t bytes, int result, int error) {
    HubNode which = HubNode::Stm401;
    bool known = nodeOfPath(node, &which);
    HubLogEntry entry{0,          sinceStartMs(), node != nullptr ? node : "",
                      known ? requestName(which, request) : "request",
                      result,     error,          bytes};
    std::lock_guard<std::mutex> lock(mutex_);
    entry.n = ++last_;
    entries_.push_back(std::move(entry));
    if (entries_.size() > kHubLogSize) entries_.pop_front();
}

std::vector<HubLogEntry> HubLog::after(uint64_t after) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HubLogEntry> newer;
    for (const HubLogEntry& entry : entries_) {
        if (entry.n > after) newer.push_back(entry);
    }
    return newer;
}

}  // namespace ambrix_ir::serve
