// libambrix_record.so: a pass-through recorder for the three hub nodes.
//
// Preloaded in front of the C library (and of anything else that stands in
// for it), it forwards every existence test, open, ioctl and close exactly
// as made, and writes what came back to the trace named by AMBRIX_RECORD.
// The driver sees the same flags and the same buffer; the caller gets the
// same result, the same buffer and the same errno. Other paths and
// descriptors pass straight through. Only the C library is needed.
//
// No system header that declares the stand-ins is included: their
// declarations differ between C libraries and would clash.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>

#include "trace/trace_format.h"
#include "trace/trace_sink.h"

extern "C" long syscall(long number, ...) noexcept;

#define AMBRIX_STAND_IN extern "C" __attribute__((visibility("default")))

namespace {

using AccessFn = int (*)(const char*, int);
using FaccessatFn = int (*)(int, const char*, int, int);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using Openat2Fn = int (*)(int, const char*, int);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

// The next definition of each name, found once. A name this C library
// lacks falls back to its plain sibling.
struct Next {
    AccessFn access;
    FaccessatFn faccessat;
    OpenFn open;
    OpenFn open64;
    OpenatFn openat;
    OpenatFn openat64;
    Open2Fn open2;
    Open2Fn open64_2;
    Openat2Fn openat2;
    Openat2Fn openat64_2;
    IoctlFn ioctl;
    IoctlFn ioctlTime64;
    CloseFn close;
};

Next gNext;
trace::TraceSink gSink = AMBRIX_TRACE_SINK_INITIALIZER;

void* next(const char* name, const char* fallback) {
    void* found = dlsym(RTLD_NEXT, name);
    return found != nullptr || fallback == nullptr ? found : dlsym(RTLD_NEXT, fallback);
}

template <typename Fn>
Fn resolved(Fn& slot, const char* name, const char* fallback = nullptr) {
    Fn fn = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (fn == nullptr) {
        fn = reinterpret_cast<Fn>(next(name, fallback));
        __atomic_store_n(&slot, fn, __ATOMIC_RELEASE);
    }
    return fn;
}

// Which descriptors are node descriptors: 0 none, else node + 1. Higher
// descriptors than this are not recorded.
constexpr int kTrackedDescriptors = 65536;
uint8_t gNodeOfDescriptor[kTrackedDescriptors];

void adopt(int fd, HubNode node) {
    if (fd >= 0 && fd < kTrackedDescriptors) {
        __atomic_store_n(&gNodeOfDescriptor[fd], static_cast<uint8_t>(static_cast<int>(node) + 1), __ATOMIC_RELEASE);
    }
}

bool nodeOfDescriptor(int fd, HubNode* node) {
    if (fd < 0 || fd >= kTrackedDescriptors) return false;
    uint8_t tag = __atomic_load_n(&gNodeOfDescriptor[fd], __ATOMIC_ACQUIRE);
    if (tag == 0) return false;
    *node = static_cast<HubNode>(tag - 1);
    return true;
}

// The nodes present as the kernel sees them, by the raw call: nothing a
// stand-in further down would count.
unsigned presentNodes() {
    unsigned present = 0;
    for (int n = 0; n < kHubNodeCount; ++n) {
        if (syscall(SYS_faccessat, -100 /* AT_FDCWD */, nodePath(static_cast<HubNode>(n)), 0) == 0) {
            present |= 1u << n;
        }
    }
    return present;
}

__attribute__((constructor)) void startRecording() {
    resolved(gNext.access, "access");
    resolved(gNext.faccessat, "faccessat");
    resolved(gNext.open, "open");
    resolved(gNext.open64, "open64", "open");
    resolved(gNext.openat, "openat");
    resolved(gNext.openat64, "openat64", "openat");
    resolved(gNext.open2, "__open_2", "open");
    resolved(gNext.open64_2, "__open64_2", "open");
    resolved(gNext.openat2, "__openat_2", "openat");
    resolved(gNext.openat64_2, "__openat64_2", "openat");
    resolved(gNext.ioctl, "ioctl");
    resolved(gNext.ioctlTime64, "__ioctl_time64", "ioctl");
    resolved(gNext.close, "close");
    const char* path = getenv("AMBRIX_RECORD");
    if (path != nullptr && path[0] != '\0') {
        int saved = errno;
        gSink.start(path, "libambrix_record", "recorder", presentNodes());
        errno = saved;
    }
}

bool takesMode(int flags) {
    // O_CREAT, and O_TMPFILE (which contains O_DIRECTORY), read the mode.
#if defined(__arm__) || defined(__aarch64__)
    const int kTmpfile = 020000000 | 040000;
#else
    const int kTmpfile = 020000000 | 0200000;
#endif
    return (flags & 0100) != 0 || (flags & kTmpfile) == kTmpfile;
}

int recordAccess(HubNode node, int mode, int result) {
    int error = errno;
    gSink.access(node, mode, result, error);
    errno = error;
    return result;
}

int recordOpen(HubNode node, int flags, int fd) {
    int error = errno;
    if (fd >= 0) adopt(fd, node);
    gSink.open(node, flags, fd, error);
    errno = error;
    return fd;
}

int request(IoctlFn real, int fd, unsigned long code, void* arg) {
    HubNode node;
    if (!nodeOfDescriptor(fd, &node)) return real(fd, code, arg);
    // Copies of the caller's buffer as long as the tables say; the driver
    // gets the caller's own buffer.
    uint32_t low = static_cast<uint32_t>(code);
    size_t length = trace::bufferLength(node, low, static_cast<const uint8_t*>(arg));
    uint8_t in[hub_request::kBlockBufferSize];
    uint8_t out[hub_request::kBlockBufferSize];
    if (length > 0) memcpy(in, arg, length);
    int result = real(fd, code, arg);
    int error = errno;
    if (length > 0) memcpy(out, arg, length);
    gSink.ioctl(node, low, in, out, length, result, error);
    errno = error;
    return result;
}

}  // namespace

AMBRIX_STAND_IN int access(const char* path, int mode) {
    AccessFn real = resolved(gNext.access, "access");
    HubNode node;
    if (!trace::nodeOfPath(path, &node)) return real(path, mode);
    return recordAccess(node, mode, real(path, mode));
}

AMBRIX_STAND_IN int faccessat(int dirfd, const char* path, int mode, int flags) {
    FaccessatFn real = resolved(gNext.faccessat, "faccessat");
    HubNode node;
    if (!trace::nodeOfPath(path, &node)) return real(dirfd, path, mode, flags);
    return recordAccess(node, mode, real(dirfd, path, mode, flags));
}

#define AMBRIX_OPEN(NAME, SLOT, FALLBACK)                                        \
    AMBRIX_STAND_IN int NAME(const char* path, int flags, ...) {                 \
        OpenFn real = resolved(gNext.SLOT, #NAME, FALLBACK);                     \
        unsigned mode = 0;                                                       \
        if (takesMode(flags)) {                                                  \
            va_list ap;                                                          \
            va_start(ap, flags);                                                 \
            mode = va_arg(ap, unsigned);                                         \
            va_end(ap);                                                          \
        }                                                                        \
        HubNode node;                                                            \
        if (!trace::nodeOfPath(path, &node)) return real(path, flags, mode);     \
        return recordOpen(node, flags, real(path, flags, mode));                 \
    }

#define AMBRIX_OPENAT(NAME, SLOT, FALLBACK)                                      \
    AMBRIX_STAND_IN int NAME(int dirfd, const char* path, int flags, ...) {      \
        OpenatFn real = resolved(gNext.SLOT, #NAME, FALLBACK);                   \
        unsigned mode = 0;                                                       \
        if (takesMode(flags)) {                                                  \
            va_list ap;                                                          \
            va_start(ap, flags);                                                 \
            mode = va_arg(ap, unsigned);                                         \
            va_end(ap);                                                          \
        }                                                                        \
        HubNode node;                                                            \
        if (!trace::nodeOfPath(path, &node)) return real(dirfd, path, flags, mode); \
        return recordOpen(node, flags, real(dirfd, path, flags, mode));          \
    }

AMBRIX_OPEN(open, open, nullptr)
AMBRIX_OPEN(open64, open64, "open")
AMBRIX_OPENAT(openat, openat, nullptr)
AMBRIX_OPENAT(openat64, openat64, "openat")

// The fortified forms, emitted by compilers for an open without a mode.
AMBRIX_STAND_IN int __open_2(const char* path, int flags) {
    Open2Fn real = resolved(gNext.open2, "__open_2", "open");
    HubNode node;
    if (!trace::nodeOfPath(path, &node)) return real(path, flags);
    return recordOpen(node, flags, real(path, flags));
}

AMBRIX_STAND_IN int __open64_2(const char* path, int flags) {
    Open2Fn real = resolved(gNext.open64_2, "__open64_2", "open");
    HubNode node;
    if (!trace::nodeOfPath(path, &node)) return real(path, flags);
    return recordOpen(node, flags, real(path, flags));
}

AMBRIX_STAND_IN int __openat_2(int dirfd, const char* path, int flags) {
    Openat2Fn real = resolved(gNext.openat2, "__openat_2", "openat");
    HubNode node;
    if (!trace::nodeOfPath(path, &node)) return real(dirfd, path, flags);
    return recordOpen(node, flags, real(dirfd, path, flags));
}

AMBRIX_STAND_IN int __openat64_2(int dirfd, const char* path, int flags) {
    Openat2Fn real = resolved(gNext.openat64_2, "__openat64_2", "openat");
    HubNode node;
    if (!trace::nodeOfPath(path, &node)) return real(dirfd, path, flags);
    return recordOpen(node, flags, real(dirfd, path, flags));
}

AMBRIX_STAND_IN int ioctl(int fd, unsigned long code, ...) {
    va_list ap;
    va_start(ap, code);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return request(resolved(gNext.ioctl, "ioctl"), fd, code, arg);
}

// Where 32-bit programs are built with 64-bit time, ioctl is reached under
// this name.
AMBRIX_STAND_IN int __ioctl_time64(int fd, unsigned long code, ...) {
    va_list ap;
    va_start(ap, code);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return request(resolved(gNext.ioctlTime64, "__ioctl_time64", "ioctl"), fd, code, arg);
}

AMBRIX_STAND_IN int close(int fd) {
    if (fd >= 0 && fd < kTrackedDescriptors) __atomic_store_n(&gNodeOfDescriptor[fd], 0, __ATOMIC_RELEASE);
    return resolved(gNext.close, "close")(fd);
}
