#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "hub_lock.h"
#include "simulated_hub.h"
#include "trace/trace_format.h"
#include "trace/trace_sink.h"
#include "trace_hooks.h"

namespace ambrix_sim {
namespace {

trace::TraceSink gSink = AMBRIX_TRACE_SINK_INITIALIZER;

bool recording() { return __atomic_load_n(&gSink.writing, __ATOMIC_ACQUIRE); }

// AMBRIX_SIM_RECORD: the whole process, from before its first exchange.
__attribute__((constructor)) void recordFromStart() {
    const char* path = getenv("AMBRIX_SIM_RECORD");
    if (path != nullptr && path[0] != '\0') ambrix_sim_record_start(path);
}

}  // namespace

void recordExistence(int node, int mode, int result) {
    if (recording()) gSink.access(hubNode(node), mode, result, errno);
}

void recordOpen(int node, int flags, int fd) {
    if (recording()) gSink.open(hubNode(node), flags, fd, errno);
}

TracedRequest::TracedRequest(int node, uint32_t code, void* arg)
    : node_(node), code_(code), arg_(static_cast<const uint8_t*>(arg)), length_(-1) {
    if (!recording()) return;
    length_ = static_cast<int>(trace::bufferLength(hubNode(node), code, arg_));
    if (length_ > 0) memcpy(in_, arg_, static_cast<size_t>(length_));
}

void TracedRequest::done(const Outcome& outcome) {
    if (length_ < 0) return;
    gSink.ioctl(hubNode(node_), code_, in_, length_ > 0 ? arg_ : in_, static_cast<size_t>(length_),
                outcome.result, outcome.error);
}

}  // namespace ambrix_sim

int ambrix_sim_record_start(const char* path) {
    if (path == nullptr) return EINVAL;
    unsigned present = 0;
    {
        ambrix_sim::HubLock hold;
        for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
            if (ambrix_sim::nodeLocked(n).present) present |= 1u << n;
        }
    }
    int saved = errno;
    bool started = ambrix_sim::gSink.start(path, "libambrix_sim", "sim", present);
    int error = started ? 0 : (errno != 0 ? errno : EIO);
    errno = saved;
    return error;
}

void ambrix_sim_record_stop(void) { ambrix_sim::gSink.stop(); }
