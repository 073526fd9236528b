// The stand-ins for the C library's entry points (interpose/entry_points.h).
// Only the three node paths and the descriptors opened on them are
// simulated; every other path and descriptor is passed on.
//
// No system header that declares these functions is included: their
// declarations differ between C libraries (noexcept or not,
// fortify wrappers, 64-bit redirects) and would clash with the definitions.
#undef _FORTIFY_SOURCE

#include <errno.h>
#include <stdint.h>
#include <time.h>

#include "descriptors.h"
#include "hub_lock.h"
#include "interpose/stand_ins.h"
#include "nodes.h"
#include "real_libc.h"
#include "trace_hooks.h"

namespace {

using namespace ambrix_sim;
using interpose::Entry;

int failWith(int error) {
    errno = error;
    return -1;
}

int testExistence(int node, int mode) {
    if (interpose::quiet()) {
        // Another stand-in asking what the process can see: answered from
        // the state alone, out of the counts, the replay and the trace.
        HubLock hold;
        return nodeLocked(node).present ? 0 : failWith(ENOENT);
    }
    int error = existenceTest(node, mode);
    replayExistence(node, mode, &error);
    int result = error != 0 ? failWith(error) : 0;
    recordExistence(node, mode, result);
    return result;
}

int openServedNode(int node, int flags) {
    int error = admitOpen(node);
    replayOpen(node, flags, &error);
    if (error != 0) return failWith(error);
    int fd = openNodeDescriptor(flags);
    if (fd < 0) return -1;
    if (!adoptDescriptor(fd, node, flags)) {
        realCloseDescriptor(fd);
        return failWith(EMFILE);
    }
    return fd;
}

int openNode(int node, int flags) {
    int fd = openServedNode(node, flags);
    recordOpen(node, flags, fd);
    return fd;
}

void sleepMillis(int millis) {
    timespec left{millis / 1000, static_cast<long>(millis % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Request codes are compared on their low 32 bits, as the kernel does.
int request(int node, unsigned long code, void* arg) {
    int saved_errno = errno;
    TracedRequest traced(node, static_cast<uint32_t>(code), arg);
    Outcome outcome;
    if (!replayRequest(node, static_cast<uint32_t>(code), arg, &outcome)) {
        outcome = serveRequest(node, static_cast<uint32_t>(code), arg);
    }
    if (outcome.delay_millis > 0) {
        SignalsFlow flow;
        sleepMillis(outcome.delay_millis);
    }
    traced.done(outcome);
    errno = outcome.error != 0 ? outcome.error : saved_errno;
    return outcome.result;
}

// A duplicate of a node descriptor is one too; a node's number made into
// anything else is no longer one.
int followDuplicate(int oldfd, int result, bool closeOnExec) {
    if (result < 0 || result == oldfd) return result;
    int error = errno;
    if (!duplicateDescriptor(oldfd, result, closeOnExec)) {
        forgetDescriptor(result);
    }
    errno = error;
    return result;
}

}  // namespace

namespace ambrix_stand_in {

// An absolute path makes the directory descriptor irrelevant, as in the kernel.
// A call on a node masks the signals once for all the locks it takes.
int onExists(Entry entry, int dirfd, const char* path, int mode, int flags) {
    int node = nodeForPath(path);
    if (node < 0) return interpose::callExists(entry, dirfd, path, mode, flags);
    SignalsWait wait;
    return testExistence(node, mode);
}

int onOpen(Entry entry, int dirfd, const char* path, int flags, unsigned mode) {
    int node = nodeForPath(path);
    if (node < 0) return interpose::callOpen(entry, dirfd, path, flags, mode);
    SignalsWait wait;
    return openNode(node, flags);
}

// With no node descriptor open anywhere, nothing to look up and nothing masked.
int onIoctl(Entry entry, int fd, unsigned long code, void* arg) {
    if (openDescriptorCount() > 0) {
        SignalsWait wait;
        int node = nodeOfDescriptor(fd);
        if (node >= 0) return request(node, code, arg);
    }
    return interpose::callIoctl(entry, fd, code, arg);
}

int onClose(Entry entry, int fd) {
    // The hub's own trace is no descriptor of the program's.
    if (isTraceDescriptor(fd)) {
        traceSawClosed(static_cast<unsigned>(fd), static_cast<unsigned>(fd));
        return failWith(EBADF);
    }
    forgetDescriptor(fd);
    return interpose::callClose(entry, fd);
}

int onCloseRange(Entry entry, unsigned first, unsigned last, int flags) {
    if (first <= last && !interpose::rangeOnlyMarksCloseOnExec(flags)) {
        forgetDescriptors(first, last);
        traceSawClosed(first, last);
    }
    return interpose::closeRangeAround(entry, first, last, flags, traceDescriptor());
}

int onDup(Entry entry, int oldfd, int newfd, int flags) {
    if (newfd >= 0 && newfd != oldfd) traceStepsAside(newfd);
    // dup2 and plain dup clear close-on-exec; dup3 sets it when asked.
    return followDuplicate(oldfd, interpose::callDup(entry, oldfd, newfd, flags), interpose::closesOnExec(flags));
}

int onFcntl(Entry entry, int fd, int command, void* arg) {
    bool closeOnExec = false;
    int result = interpose::callFcntl(entry, fd, command, arg);
    return interpose::duplicates(command, &closeOnExec) ? followDuplicate(fd, result, closeOnExec) : result;
}

}  // namespace ambrix_stand_in

AMBRIX_DEFINE_STAND_INS()
