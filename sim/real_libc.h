// The C library's own functions behind the stand-ins.
//
// Each is found once, on first use, with dlsym(RTLD_NEXT). While a thread is
// inside dlsym any call of its own that lands in a stand-in goes straight to
// the system call, so resolution cannot recurse. A name this C library lacks
// falls back to its plain sibling (__open_2 to open, __ioctl_time64 to ioctl).
//
// This header declares no libc names, so the file with the stand-ins can
// define them without clashing with the system headers' declarations.
#pragma once

namespace ambrix_sim {

int realAccess(const char* path, int mode);
int realFaccessat(int dirfd, const char* path, int mode, int flags);
int realOpen(const char* path, int flags, unsigned mode);
int realOpen64(const char* path, int flags, unsigned mode);
int realOpenat(int dirfd, const char* path, int flags, unsigned mode);
int realOpenat64(int dirfd, const char* path, int flags, unsigned mode);
int realOpen2(const char* path, int flags);
int realOpen64_2(const char* path, int flags);
int realOpenat2(int dirfd, const char* path, int flags);
int realOpenat64_2(int dirfd, const char* path, int flags);
int realIoctl(int fd, unsigned long request, void* arg);
int realIoctlTime64(int fd, unsigned long request, void* arg);
int realClose(int fd);

// True when open's flags make it read the variadic mode argument.
bool openTakesMode(int flags);

// A real descriptor to stand for a node opened with `flags`: the null device
// with the access mode asked for, close-on-exec and non-blocking only when
// asked, so a child process inherits what it would inherit from a driver.
// -1 with errno set when even that fails.
int openNodeDescriptor(int flags);

}  // namespace ambrix_sim
