/*
 * Each call function here finds the real definition through next, which caches dlsym results in
 * gResolved, and casts the pointer to the signature its Kind implies. Where the lookup gives
 * nothing, the open, ioctl and fcntl functions retry with the entry's fallback, and a raw system
 * call is the last resort. The name, kind and fallback tables expand from one list and are indexed
 * by Entry, so their rows stay in step. The rest is flag tests for callers without the system
 * headers, and a per-thread counter that marks quiet probes.
 */
#include "interpose/next.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace interpose {
namespace {

// These names must match the first column of AMBRIX_ENTRY_POINTS, because AMBRIX_ENTRY_KIND pastes
// that word after Kind::.
enum class Kind { Exists, ExistsAt, Open, OpenAt, Open2, OpenAt2, Ioctl, Close, CloseRange, Dup, Dup2, Dup3, Fcntl };

constexpr int kEntries = static_cast<int>(Entry::count);

#define AMBRIX_ENTRY_NAME(kind, name, fallback) #name,
const char* const kNames[kEntries] = {AMBRIX_ENTRY_POINTS(AMBRIX_ENTRY_NAME)};
#undef AMBRIX_ENTRY_NAME
#define AMBRIX_ENTRY_KIND(kind, name, fallback) Kind::kind,
const Kind kKinds[kEntries] = {AMBRIX_ENTRY_POINTS(AMBRIX_ENTRY_KIND)};
#undef AMBRIX_ENTRY_KIND
#define AMBRIX_ENTRY_FALLBACK(kind, name, fallback) Entry::fallback,
// A row that names itself ends its chain. The list must hold no longer cycle, since the call
// functions recurse along it until an entry is its own fallback.
const Entry kFallbacks[kEntries] = {AMBRIX_ENTRY_POINTS(AMBRIX_ENTRY_FALLBACK)};
#undef AMBRIX_ENTRY_FALLBACK

// All-null static storage, no constructor. A name found absent stores kAbsent.
void* gResolved[kEntries];
// Its address is what counts: null in gResolved means not looked up yet, this address means looked
// up and missing, so a failed dlsym is not repeated.
const char kAbsent = 0;

// While a thread is inside dlsym, a call of its own that lands in a stand-in
// goes straight to the system call, so resolution cannot recurse.
__attribute__((tls_model("initial-exec"))) thread_local bool tResolving = false;

// Takes no lock: two threads may both resolve an entry, and both then store the result of the same
// lookup.
void* next(Entry entry) {
    int e = static_cast<int>(entry);
    void* p = __atomic_load_n(&gResolved[e], __ATOMIC_ACQUIRE);
    if (p != nullptr) return p == &kAbsent ? nullptr : p;
    // Nothing is cached on this path, so the entry is still looked up properly once the outer
    // dlsym has finished.
    if (tResolving) return nullptr;
    tResolving = true;
    p = dlsym(RTLD_NEXT, kNames[e]);
    tResolving = false;
    __atomic_store_n(&gResolved[e], p != nullptr ? p : const_cast<char*>(&kAbsent), __ATOMIC_RELEASE);
    return p;
}

// The entry to try when `entry` is absent, or `entry` itself at the end of its chain.
Entry fallbackOf(Entry entry) { return kFallbacks[static_cast<int>(entry)]; }
Kind kindOf(Entry entry) { return kKinds[static_cast<int>(entry)]; }

}  // namespace

extern const int kCurrentDirectory = AT_FDCWD;

int callExists(Entry entry, int dirfd, const char* path, int mode, int flags) {
    if (void* fn = next(entry)) {
        if (kindOf(entry) == Kind::Exists) return reinterpret_cast<int (*)(const char*, int)>(fn)(path, mode);
        return reinterpret_cast<int (*)(int, const char*, int, int)>(fn)(dirfd, path, mode, flags);
    }
    // access has no directory argument, so a relative path must start from the current directory
    // whatever dirfd came in.
    if (kindOf(entry) == Kind::Exists) dirfd = AT_FDCWD;
    return static_cast<int>(syscall(SYS_faccessat, dirfd, path, mode));
}

// Walks the fallback chain by recursion, taking the kind afresh at each step because a fallback
// may have another signature. With no 64-bit or fortified names, __open64_2 goes to open64, then
// to open.
int callOpen(Entry entry, int dirfd, const char* path, int flags, unsigned mode) {
    Kind kind = kindOf(entry);
    if (void* fn = next(entry)) {
        switch (kind) {
            case Kind::Open: return reinterpret_cast<int (*)(const char*, int, ...)>(fn)(path, flags, mode);
            case Kind::OpenAt: return reinterpret_cast<int (*)(int, const char*, int, ...)>(fn)(dirfd, path, flags, mode);
            case Kind::Open2: return reinterpret_cast<int (*)(const char*, int)>(fn)(path, flags);
            default: return reinterpret_cast<int (*)(int, const char*, int)>(fn)(dirfd, path, flags);
        }
    }
    Entry fallback = fallbackOf(entry);
    // Set before the recursion, since the system call at the end of the chain is openat for the
    // forms without a directory too.
    if (kind == Kind::Open || kind == Kind::Open2) dirfd = AT_FDCWD;
    if (fallback != entry) return callOpen(fallback, dirfd, path, flags, mode);
    // The 64-bit names of a C library without them still mean large files.
    return static_cast<int>(syscall(SYS_openat, dirfd, path, flags | O_LARGEFILE, mode));
}

int callIoctl(Entry entry, int fd, unsigned long code, void* arg) {
    if (void* fn = next(entry)) return reinterpret_cast<int (*)(int, unsigned long, ...)>(fn)(fd, code, arg);
    if (fallbackOf(entry) != entry) return callIoctl(fallbackOf(entry), fd, code, arg);
    return static_cast<int>(syscall(SYS_ioctl, fd, code, arg));
}

int callClose(Entry entry, int fd) {
    if (void* fn = next(entry)) return reinterpret_cast<int (*)(int)>(fn)(fd);
    return static_cast<int>(syscall(SYS_close, fd));
}

int callCloseRange(Entry entry, unsigned first, unsigned last, int flags) {
    if (void* fn = next(entry)) return reinterpret_cast<int (*)(unsigned, unsigned, int)>(fn)(first, last, flags);
#ifdef SYS_close_range
    return static_cast<int>(syscall(SYS_close_range, first, last, flags));
#else
    // Without a system call number, this gives the answer of a kernel that lacks the call.
    errno = ENOSYS;
    return -1;
#endif
}

int closeRangeAround(Entry entry, unsigned first, unsigned last, int flags, int keep) {
    unsigned own = static_cast<unsigned>(keep);
    // The sign is tested on keep itself: -1 as unsigned is the highest value and would fall inside
    // a range that runs to the top. An inverted range is passed on whole, so the real call judges
    // it.
    if (keep < 0 || first > last || own < first || own > last) return callCloseRange(entry, first, last, flags);
    // The kept descriptor is close-on-exec already.
    int result = 0;
    // Keeping 5 out of 3 to 10 closes 3 to 4 and then 6 to 10; keeping 3 skips this half. The
    // second half is tried even if the first fails.
    if (own > first && callCloseRange(entry, first, own - 1, flags) != 0) result = -1;
    if (own < last && callCloseRange(entry, own + 1, last, flags) != 0) result = -1;
    return result;
}

int callDup(Entry entry, int oldfd, int newfd, int flags) {
    Kind kind = kindOf(entry);
    if (void* fn = next(entry)) {
        if (kind == Kind::Dup) return reinterpret_cast<int (*)(int)>(fn)(oldfd);
        if (kind == Kind::Dup2) return reinterpret_cast<int (*)(int, int)>(fn)(oldfd, newfd);
        return reinterpret_cast<int (*)(int, int, int)>(fn)(oldfd, newfd, flags);
    }
    if (kind == Kind::Dup) return static_cast<int>(syscall(SYS_dup, oldfd));
    if (kind == Kind::Dup2 && oldfd == newfd) {
        // dup2 onto itself checks the descriptor and changes nothing; dup3 refuses it.
        return syscall(SYS_fcntl, oldfd, F_GETFD) < 0 ? -1 : newfd;
    }
    // dup3 with no flags does what dup2 does once the equal-descriptor case is out of the way.
    return static_cast<int>(syscall(SYS_dup3, oldfd, newfd, kind == Kind::Dup2 ? 0 : flags));
}

int callFcntl(Entry entry, int fd, int command, void* arg) {
    if (void* fn = next(entry)) return reinterpret_cast<int (*)(int, int, ...)>(fn)(fd, command, arg);
    if (fallbackOf(entry) != entry) return callFcntl(fallbackOf(entry), fd, command, arg);
#ifdef SYS_fcntl64
    return static_cast<int>(syscall(SYS_fcntl64, fd, command, arg));
#else
    return static_cast<int>(syscall(SYS_fcntl, fd, command, arg));
#endif
}

bool openTakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

bool duplicates(int command, bool* closeOnExec) {
    *closeOnExec = command == F_DUPFD_CLOEXEC;
    return command == F_DUPFD || command == F_DUPFD_CLOEXEC;
}

bool closesOnExec(int dupFlags) { return (dupFlags & O_CLOEXEC) != 0; }

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif
// With this flag close_range leaves the descriptors open and just marks them.
bool rangeOnlyMarksCloseOnExec(int closeRangeFlags) {
    return (static_cast<unsigned>(closeRangeFlags) & CLOSE_RANGE_CLOEXEC) != 0;
}

int closeOnExecOpenFlag() { return O_CLOEXEC; }

}  // namespace interpose

// One flag for the whole preload chain: the first library that defines it
// is the one every other one's reference binds to.
extern "C" {
// C linkage and default visibility let the libraries share it by name. Initial-exec storage is
// read without a call into the loader, which suits a library loaded at start-up.
__attribute__((visibility("default"), tls_model("initial-exec"))) __thread int ambrix_quiet_probe = 0;
}

namespace interpose {

bool quiet() { return ambrix_quiet_probe != 0; }
// A count rather than a flag, so a nested probe that ends does not end the quiet of the outer one.
QuietProbe::QuietProbe() { ++ambrix_quiet_probe; }
QuietProbe::~QuietProbe() { --ambrix_quiet_probe; }

}  // namespace interpose
