// The stand-ins for the C library's entry points. Every name the C library
// may route an existence test, open, ioctl or close through is here; only
// the three node paths and the descriptors opened on them are simulated.
//
// No system header that declares these functions is included: their
// declarations differ between C libraries (noexcept or not,
// fortify wrappers, 64-bit redirects) and would clash with the definitions.
#undef _FORTIFY_SOURCE

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <time.h>

#include "descriptors.h"
#include "nodes.h"
#include "real_libc.h"
#include "trace_hooks.h"

#define AMBRIX_STAND_IN extern "C" __attribute__((visibility("default")))

namespace {

using namespace ambrix_sim;

int failWith(int error) {
    errno = error;
    return -1;
}

int testExistence(int node, int mode) {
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
        realClose(fd);
        return failWith(EMFILE);
    }
    return fd;
}

int openNode(int node, int flags) {
    int fd = openServedNode(node, flags);
    recordOpen(node, flags, fd);
    return fd;
}

unsigned modeArgument(int flags, va_list ap) {
    return openTakesMode(flags) ? va_arg(ap, unsigned) : 0u;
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
    traced.done(outcome);
    if (outcome.delay_millis > 0) sleepMillis(outcome.delay_millis);
    errno = outcome.error != 0 ? outcome.error : saved_errno;
    return outcome.result;
}

}  // namespace

AMBRIX_STAND_IN int access(const char* path, int mode) {
    int node = nodeForPath(path);
    return node < 0 ? realAccess(path, mode) : testExistence(node, mode);
}

// An absolute path makes the directory descriptor irrelevant, as in the kernel.
AMBRIX_STAND_IN int faccessat(int dirfd, const char* path, int mode, int flags) {
    int node = nodeForPath(path);
    return node < 0 ? realFaccessat(dirfd, path, mode, flags) : testExistence(node, mode);
}

AMBRIX_STAND_IN int open(const char* path, int flags, ...) {
    int node = nodeForPath(path);
    if (node >= 0) return openNode(node, flags);
    va_list ap;
    va_start(ap, flags);
    unsigned mode = modeArgument(flags, ap);
    va_end(ap);
    return realOpen(path, flags, mode);
}

AMBRIX_STAND_IN int open64(const char* path, int flags, ...) {
    int node = nodeForPath(path);
    if (node >= 0) return openNode(node, flags);
    va_list ap;
    va_start(ap, flags);
    unsigned mode = modeArgument(flags, ap);
    va_end(ap);
    return realOpen64(path, flags, mode);
}

AMBRIX_STAND_IN int openat(int dirfd, const char* path, int flags, ...) {
    int node = nodeForPath(path);
    if (node >= 0) return openNode(node, flags);
    va_list ap;
    va_start(ap, flags);
    unsigned mode = modeArgument(flags, ap);
    va_end(ap);
    return realOpenat(dirfd, path, flags, mode);
}

AMBRIX_STAND_IN int openat64(int dirfd, const char* path, int flags, ...) {
    int node = nodeForPath(path);
    if (node >= 0) return openNode(node, flags);
    va_list ap;
    va_start(ap, flags);
    unsigned mode = modeArgument(flags, ap);
    va_end(ap);
    return realOpenat64(dirfd, path, flags, mode);
}

// The fortified forms: the compiler emits them for an open without a mode.
// Reserved names, but the C library's own: a stand-in must carry them.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
AMBRIX_STAND_IN int __open_2(const char* path, int flags) {
    int node = nodeForPath(path);
    return node < 0 ? realOpen2(path, flags) : openNode(node, flags);
}

AMBRIX_STAND_IN int __open64_2(const char* path, int flags) {
    int node = nodeForPath(path);
    return node < 0 ? realOpen64_2(path, flags) : openNode(node, flags);
}

AMBRIX_STAND_IN int __openat_2(int dirfd, const char* path, int flags) {
    int node = nodeForPath(path);
    return node < 0 ? realOpenat2(dirfd, path, flags) : openNode(node, flags);
}

AMBRIX_STAND_IN int __openat64_2(int dirfd, const char* path, int flags) {
    int node = nodeForPath(path);
    return node < 0 ? realOpenat64_2(dirfd, path, flags) : openNode(node, flags);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

AMBRIX_STAND_IN int ioctl(int fd, unsigned long code, ...) {
    va_list ap;
    va_start(ap, code);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    int node = nodeOfDescriptor(fd);
    return node < 0 ? realIoctl(fd, code, arg) : request(node, code, arg);
}

// Where 32-bit programs are built with 64-bit time, ioctl is reached under
// this name. Defined everywhere: a C library without it never calls it.
// A reserved name, but the C library's own.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
AMBRIX_STAND_IN int __ioctl_time64(int fd, unsigned long code, ...) {
    va_list ap;
    va_start(ap, code);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    int node = nodeOfDescriptor(fd);
    return node < 0 ? realIoctlTime64(fd, code, arg) : request(node, code, arg);
}

AMBRIX_STAND_IN int close(int fd) {
    forgetDescriptor(fd);
    return realClose(fd);
}
