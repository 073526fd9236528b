#include "real_libc.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace ambrix_sim {
namespace {

enum Function {
    kAccess,
    kFaccessat,
    kOpen,
    kOpen64,
    kOpenat,
    kOpenat64,
    kOpen2,
    kOpen64_2,
    kOpenat2,
    kOpenat64_2,
    kIoctl,
    kIoctlTime64,
    kClose,
    kFunctionCount
};

const char* const kNames[kFunctionCount] = {
    "access",      "faccessat", "open",  "open64", "openat",         "openat64", "__open_2",
    "__open64_2",  "__openat_2", "__openat64_2", "ioctl", "__ioctl_time64", "close",
};

// Trivially constructed, so static storage starts as all-null without a
// constructor. A resolved-but-absent name stores the address of kAbsent.
std::atomic<void*> gResolved[kFunctionCount];
const char kAbsent = 0;

__attribute__((tls_model("initial-exec"))) thread_local bool tResolving = false;

// nullptr when the name is absent, or when this thread is resolving right now.
void* next(Function f) {
    void* p = gResolved[f].load(std::memory_order_acquire);
    if (p != nullptr) return p == &kAbsent ? nullptr : p;
    if (tResolving) return nullptr;
    tResolving = true;
    p = dlsym(RTLD_NEXT, kNames[f]);
    tResolving = false;
    gResolved[f].store(p != nullptr ? p : const_cast<char*>(&kAbsent), std::memory_order_release);
    return p;
}

template <typename Fn>
Fn nextAs(Function f) {
    return reinterpret_cast<Fn>(next(f));
}

using AccessFn = int (*)(const char*, int);
using FaccessatFn = int (*)(int, const char*, int, int);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using Openat2Fn = int (*)(int, const char*, int);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

}  // namespace

bool openTakesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int realAccess(const char* path, int mode) {
    if (auto fn = nextAs<AccessFn>(kAccess)) return fn(path, mode);
    return static_cast<int>(syscall(SYS_faccessat, AT_FDCWD, path, mode));
}

int realFaccessat(int dirfd, const char* path, int mode, int flags) {
    if (auto fn = nextAs<FaccessatFn>(kFaccessat)) return fn(dirfd, path, mode, flags);
    return static_cast<int>(syscall(SYS_faccessat, dirfd, path, mode));
}

int realOpenat(int dirfd, const char* path, int flags, unsigned mode) {
    if (auto fn = nextAs<OpenatFn>(kOpenat)) return fn(dirfd, path, flags, mode);
    return static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
}

int realOpenat64(int dirfd, const char* path, int flags, unsigned mode) {
    if (auto fn = nextAs<OpenatFn>(kOpenat64)) return fn(dirfd, path, flags, mode);
    return realOpenat(dirfd, path, flags | O_LARGEFILE, mode);
}

int realOpen(const char* path, int flags, unsigned mode) {
    if (auto fn = nextAs<OpenFn>(kOpen)) return fn(path, flags, mode);
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

int realOpen64(const char* path, int flags, unsigned mode) {
    if (auto fn = nextAs<OpenFn>(kOpen64)) return fn(path, flags, mode);
    return realOpen(path, flags | O_LARGEFILE, mode);
}

int realOpen2(const char* path, int flags) {
    if (auto fn = nextAs<Open2Fn>(kOpen2)) return fn(path, flags);
    return realOpen(path, flags, 0);
}

int realOpen64_2(const char* path, int flags) {
    if (auto fn = nextAs<Open2Fn>(kOpen64_2)) return fn(path, flags);
    return realOpen64(path, flags, 0);
}

int realOpenat2(int dirfd, const char* path, int flags) {
    if (auto fn = nextAs<Openat2Fn>(kOpenat2)) return fn(dirfd, path, flags);
    return realOpenat(dirfd, path, flags, 0);
}

int realOpenat64_2(int dirfd, const char* path, int flags) {
    if (auto fn = nextAs<Openat2Fn>(kOpenat64_2)) return fn(dirfd, path, flags);
    return realOpenat64(dirfd, path, flags, 0);
}

int realIoctl(int fd, unsigned long request, void* arg) {
    if (auto fn = nextAs<IoctlFn>(kIoctl)) return fn(fd, request, arg);
    return static_cast<int>(syscall(SYS_ioctl, fd, request, arg));
}

int realIoctlTime64(int fd, unsigned long request, void* arg) {
    if (auto fn = nextAs<IoctlFn>(kIoctlTime64)) return fn(fd, request, arg);
    return realIoctl(fd, request, arg);
}

int realClose(int fd) {
    if (auto fn = nextAs<CloseFn>(kClose)) return fn(fd);
    return static_cast<int>(syscall(SYS_close, fd));
}

int openNodeDescriptor(int flags) {
    return realOpen("/dev/null", flags & (O_ACCMODE | O_CLOEXEC | O_NONBLOCK), 0);
}

}  // namespace ambrix_sim
