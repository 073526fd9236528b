#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "core/hub/request_buffer.h"
#include "descriptors.h"
#include "hub_lock.h"
#include "simulated_hub.h"
#include "trace/write/trace_format.h"
#include "trace/write/trace_sink.h"
#include "trace_hooks.h"

namespace ambrix_sim {
namespace {

trace::TraceSink gSink;

bool recording() { return gSink.recording(); }

unsigned presentNodes() {
    unsigned present = 0;
    HubLock hold;
    for (int n = 0; n < kHubNodeCount; ++n) {
        if (nodeLocked(n).present) present |= 1u << n;
    }
    return present;
}

// AMBRIX_SIM_RECORD: the whole process, from its first node event on, so a
// process that inherits the preload and never touches a node leaves the
// file alone.
__attribute__((constructor)) void recordFromStart() {
    const char* path = getenv("AMBRIX_SIM_RECORD");
    if (path == nullptr || path[0] == '\0') return;
    int saved = errno;
    gSink.start(path, "libambrix_sim", "sim", presentNodes, false);
    errno = saved;
}

}  // namespace

// The simulated hub answers an existence test or an open at once: they
// take no time worth a stamp.
void recordExistence(int node, int mode, int result) {
    if (recording()) gSink.access(hubNode(node), mode, result, errno, 0);
}

void recordOpen(int node, int flags, int fd) {
    if (recording()) gSink.open(hubNode(node), flags, fd, errno, 0);
}

TracedRequest::TracedRequest(int node, uint32_t code, void* arg)
    : node_(node), code_(code), arg_(static_cast<const uint8_t*>(arg)), length_(-1), began_(0) {
    if (!recording()) return;
    began_ = trace::clockMicros();
    length_ = static_cast<int>(requestBufferLength(hubNode(node), code, arg_));
    if (length_ > 0) memcpy(in_, arg_, static_cast<size_t>(length_));
}

void TracedRequest::done(const Outcome& outcome) {
    if (length_ < 0) return;
    gSink.ioctl(hubNode(node_), code_, in_, length_ > 0 ? arg_ : in_, static_cast<size_t>(length_),
                outcome.result, outcome.error, began_);
}

int traceDescriptor() { return gSink.descriptor(); }

bool isTraceDescriptor(int fd) { return fd >= 0 && fd == gSink.descriptor(); }

void traceStepsAside(int fd) { gSink.stepAside(fd); }

void traceSawClosed(unsigned first, unsigned last) { gSink.sawClosed(first, last); }

}  // namespace ambrix_sim

// Started from Java or C++, the file is made at once (or is an empty file
// made for it), so the caller hears at once when it cannot be written.
int ambrix_sim_record_start(const char* path) {
    if (path == nullptr) return EINVAL;
    int saved = errno;
    bool started = ambrix_sim::gSink.start(path, "libambrix_sim", "sim", ambrix_sim::presentNodes, true);
    int error = started ? 0 : (errno != 0 ? errno : EIO);
    errno = saved;
    return error;
}

void ambrix_sim_record_stop(void) { ambrix_sim::gSink.stop(); }
