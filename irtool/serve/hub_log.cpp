#include "serve/hub_log.h"

#include <atomic>
#include <stdexcept>

#include "files/hub_messages.h"
#include "core/hub/exchange.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/request_buffer.h"

namespace ambrix_ir::serve {
namespace {

std::atomic<HubLog*> gLog{nullptr};
thread_local bool gPolling = false;

void tell(const char* node, uint32_t request, size_t length, const HubExchange& exchange) {
    if (HubLog* log = gLog.load()) {
        // The funnel's callers are the core's, which has no exceptions: none may leave.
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
}

// Destroyed once no exchange runs: the server has stopped by then.
HubLog::~HubLog() { gLog.store(nullptr); }

HubLog::PollScope::PollScope() { gPolling = true; }
HubLog::PollScope::~PollScope() { gPolling = false; }

double HubLog::sinceStartMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void HubLog::add(const char* node, uint32_t request, size_t bytes, int result, int error) {
    HubNode which = HubNode::Stm401;
    bool known = nodeOfPath(node, &which);
    HubLogEntry entry{0,          sinceStartMs(), node != nullptr ? node : "",
                      known ? requestName(which, request) : "request",
                      result,     error,          bytes,
                      gPolling};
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

// The tool's link sends every call of the core's exchange funnel here and
// on to the funnel (the --wrap in this folder's CMakeLists.txt), so the core
// itself tells no one. The buffer's length is taken before the request, as
// a reply may overwrite a frame's header. The names are the linker's.
extern "C" {
HubExchange __real__Z11hubExchangePKcjPv(const char* node, uint32_t request, void* argument);  // NOLINT(bugprone-reserved-identifier)
HubExchange __wrap__Z11hubExchangePKcjPv(const char* node, uint32_t request, void* argument);  // NOLINT(bugprone-reserved-identifier)

HubExchange __wrap__Z11hubExchangePKcjPv(const char* node, uint32_t request, void* argument) {
    HubNode which = HubNode::Stm401;
    size_t length = nodeOfPath(node, &which)
                        ? requestBufferLength(which, request, static_cast<const uint8_t*>(argument))
                        : 0;
    HubExchange exchange = __real__Z11hubExchangePKcjPv(node, request, argument);
    ambrix_ir::serve::tell(node, request, length, exchange);
    return exchange;
}
}  // extern "C"
