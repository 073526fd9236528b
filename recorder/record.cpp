// libambrix_record.so: a pass-through recorder for the three hub nodes.
//
// Preloaded in front of the C library (and of anything else that stands in
// for it), it forwards every existence test, open, ioctl, close and
// duplicate exactly as made, and writes what came back to the trace named
// by AMBRIX_RECORD. The driver sees the same flags and the same buffer; the
// caller gets the same result, the same buffer and the same errno. Other
// paths and descriptors pass straight through. Only the C library is
// needed.
//
// No system header that declares the stand-ins is included: their
// declarations differ between C libraries and would clash.
#undef _FORTIFY_SOURCE

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "core/hub/request_buffer.h"
#include "interpose/stand_ins.h"
#include "recorder/raw_calls.h"
#include "trace/write/ring_layout.h"
#include "trace/write/trace_format.h"
#include "trace/write/trace_sink.h"

namespace {

using interpose::Entry;

trace::TraceSink gSink;

// The node descriptors: a slot each, (fd << 8) | (node + 1), 0 when free.
// Looked up without a lock; slots up to gSlotsUsed have ever been taken.
constexpr int kSlots = 4096;
uint64_t gSlots[kSlots];
int gSlotsUsed;
int gNodeDescriptors;  // how many slots hold a descriptor now

uint64_t slotOf(int fd, HubNode node) {
    return static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 8 | static_cast<uint64_t>(static_cast<int>(node) + 1);
}

int fdOf(uint64_t slot) { return static_cast<int>(static_cast<uint32_t>(slot >> 8)); }

bool nodeOfDescriptor(int fd, HubNode* node) {
    if (fd < 0 || __atomic_load_n(&gNodeDescriptors, __ATOMIC_ACQUIRE) == 0) return false;
    int used = __atomic_load_n(&gSlotsUsed, __ATOMIC_ACQUIRE);
    for (int i = 0; i < used && i < kSlots; ++i) {
        uint64_t slot = __atomic_load_n(&gSlots[i], __ATOMIC_ACQUIRE);
        if (slot != 0 && fdOf(slot) == fd) {
            *node = static_cast<HubNode>((slot & 0xff) - 1);
            return true;
        }
    }
    return false;
}

// Forgets the descriptors from `first` to `last` that are node descriptors.
void forget(unsigned first, unsigned last) {
    if (__atomic_load_n(&gNodeDescriptors, __ATOMIC_ACQUIRE) == 0) return;
    int used = __atomic_load_n(&gSlotsUsed, __ATOMIC_ACQUIRE);
    for (int i = 0; i < used && i < kSlots; ++i) {
        uint64_t slot = __atomic_load_n(&gSlots[i], __ATOMIC_ACQUIRE);
        unsigned fd = static_cast<unsigned>(fdOf(slot));
        if (slot != 0 && fd >= first && fd <= last &&
            __atomic_compare_exchange_n(&gSlots[i], &slot, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            __atomic_sub_fetch(&gNodeDescriptors, 1, __ATOMIC_RELEASE);
        }
    }
}

void forget(int fd) {
    if (fd >= 0) forget(static_cast<unsigned>(fd), static_cast<unsigned>(fd));
}

void adopt(int fd, HubNode node) {
    if (fd < 0) return;
    forget(fd);
    uint64_t want = slotOf(fd, node);
    for (int i = 0; i < kSlots; ++i) {
        if (i >= __atomic_load_n(&gSlotsUsed, __ATOMIC_ACQUIRE)) {
            int expected = i;
            __atomic_compare_exchange_n(&gSlotsUsed, &expected, i + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        }
        uint64_t empty = 0;
        if (__atomic_compare_exchange_n(&gSlots[i], &empty, want, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            __atomic_add_fetch(&gNodeDescriptors, 1, __ATOMIC_RELEASE);
            return;
        }
    }
    static int warned;
    if (__atomic_exchange_n(&warned, 1, __ATOMIC_ACQ_REL) == 0) {
        recorder::say("libambrix_record: more node descriptors open at once than it follows; "
                      "requests on the newest go unrecorded\n");
    }
}

// The nodes this process can see: the next existence test in the chain
// (the C library, or a simulated hub, which leaves the probe out of its
// own counts and trace), not recorded here.
unsigned presentNodes() {
    interpose::QuietProbe quiet;
    unsigned present = 0;
    for (int n = 0; n < kHubNodeCount; ++n) {
        if (interpose::callExists(Entry::access, interpose::kCurrentDirectory, nodePath(static_cast<HubNode>(n)), 0, 0) == 0) {
            present |= 1u << n;
        }
    }
    return present;
}

// The trace is opened at the first node event, so a program that inherits
// the preload and never touches a node leaves the file alone.
__attribute__((constructor)) void startRecording() {
    const char* path = getenv("AMBRIX_RECORD");
    if (path == nullptr || path[0] == '\0') return;
    int saved = errno;
    // A flight recorder, AMBRIX_RECORD_RING=N: the last N exchanges in a ring
    // file, written beside it around a failure. A bad N records nothing
    // rather than everything.
    const char* ring = getenv("AMBRIX_RECORD_RING");
    if (ring != nullptr) {
        uint32_t size = 0;
        if (!trace::parseRingSize(ring, &size)) {
            recorder::say("libambrix_record: AMBRIX_RECORD_RING=");
            recorder::say(ring);
            recorder::say(" is not a number of exchanges from 1 to 65536; recording nothing\n");
            errno = saved;
            return;
        }
        gSink.keepRing(size);
    }
    gSink.start(path, "libambrix_record", ring != nullptr ? trace::kFlightRecorderSource : "recorder", presentNodes,
                false);
    errno = saved;
}

// A duplicate of a node descriptor is one; a node's number made into
// anything else is not.
int followDuplicate(int oldfd, int result) {
    if (result < 0 || result == oldfd) return result;
    int error = errno;
    HubNode node;
    if (nodeOfDescriptor(oldfd, &node)) {
        adopt(result, node);
    } else {
        forget(result);
    }
    errno = error;
    return result;
}

int failWith(int error) {
    errno = error;
    return -1;
}

}  // namespace

namespace ambrix_stand_in {

int onExists(Entry entry, int dirfd, const char* path, int mode, int flags) {
    uint64_t began = trace::clockMicros();
    int result = interpose::callExists(entry, dirfd, path, mode, flags);
    HubNode node;
    if (interpose::quiet() || !nodeOfPath(path, &node)) return result;
    gSink.access(node, mode, result, errno, began);
    return result;
}

int onOpen(Entry entry, int dirfd, const char* path, int flags, unsigned mode) {
    uint64_t began = trace::clockMicros();
    int fd = interpose::callOpen(entry, dirfd, path, flags, mode);
    HubNode node;
    if (!nodeOfPath(path, &node)) return fd;
    int error = errno;
    if (fd >= 0) adopt(fd, node);
    gSink.open(node, flags, fd, error, began);
    errno = error;
    return fd;
}

int onIoctl(Entry entry, int fd, unsigned long code, void* arg) {
    HubNode node;
    if (!nodeOfDescriptor(fd, &node)) return interpose::callIoctl(entry, fd, code, arg);
    // Copies of the caller's buffer as long as the tables say, read as the
    // kernel reads them; the driver gets the caller's own buffer. Only the
    // bytes the request carries are read: a register frame's header first,
    // which says how long the frame is. A buffer that cannot be read whole
    // is recorded as none, beside the driver's answer.
    uint32_t low = static_cast<uint32_t>(code);
    uint8_t in[hub_request::kBlockBufferSize];
    uint8_t out[hub_request::kBlockBufferSize];
    size_t length = 0;
    if (const hub_request::Row* row = hub_request::find(node, low)) {
        bool frame = row->request == hub_request::Request::RegRead || row->request == hub_request::Request::RegWrite;
        size_t first = frame ? kFrameHeaderSize : requestBuffer(node, *row, in).length;
        if (recorder::copyFromCaller(in, arg, first) == first) {
            length = frame ? requestBuffer(node, *row, in).length : first;
            const uint8_t* rest = static_cast<const uint8_t*>(arg) + first;
            if (length > first && recorder::copyFromCaller(in + first, rest, length - first) != length - first) {
                length = 0;
            }
        }
    }
    uint64_t began = trace::clockMicros();
    int result = interpose::callIoctl(entry, fd, code, arg);
    int error = errno;
    if (length > 0 && recorder::copyFromCaller(out, arg, length) != length) length = 0;
    gSink.ioctl(node, low, in, out, length, result, error, began);
    errno = error;
    return result;
}

int onClose(Entry entry, int fd) {
    // The trace's descriptor is none of the program's: closing it is what
    // closing a number never opened is.
    if (fd >= 0 && fd == gSink.descriptor()) {
        gSink.sawClosed(static_cast<unsigned>(fd), static_cast<unsigned>(fd));
        return failWith(EBADF);
    }
    forget(fd);
    return interpose::callClose(entry, fd);
}

int onCloseRange(Entry entry, unsigned first, unsigned last, int flags) {
    if (first <= last && !interpose::rangeOnlyMarksCloseOnExec(flags)) {
        forget(first, last);
        gSink.sawClosed(first, last);
    }
    return interpose::closeRangeAround(entry, first, last, flags, gSink.descriptor());
}

int onDup(Entry entry, int oldfd, int newfd, int flags) {
    if (newfd >= 0 && newfd != oldfd) gSink.stepAside(newfd);
    return followDuplicate(oldfd, interpose::callDup(entry, oldfd, newfd, flags));
}

int onFcntl(Entry entry, int fd, int command, void* arg) {
    bool closeOnExec;
    int result = interpose::callFcntl(entry, fd, command, arg);
    return interpose::duplicates(command, &closeOnExec) ? followDuplicate(fd, result) : result;
}

}  // namespace ambrix_stand_in

AMBRIX_DEFINE_STAND_INS()
