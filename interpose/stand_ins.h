// The one family of stand-ins, defined from the list of entry points. A
// library that stands in for the C library defines the hooks below (what
// it does with an existence test, an open, a request, and with what happens
// to descriptors) and then AMBRIX_DEFINE_STAND_INS() once; each hook makes
// the real call with interpose::call... when the call is not its own.
//
// Include no system header that declares these names in the same file:
// their declarations differ between C libraries and would clash.
#pragma once

#include <stdarg.h>

#include "interpose/next.h"

namespace ambrix_stand_in {

using interpose::Entry;

int onExists(Entry entry, int dirfd, const char* path, int mode, int flags);
int onOpen(Entry entry, int dirfd, const char* path, int flags, unsigned mode);
int onIoctl(Entry entry, int fd, unsigned long code, void* arg);
int onClose(Entry entry, int fd);
int onCloseRange(Entry entry, unsigned first, unsigned last, int flags);
// dup (newfd -1), dup2 and dup3.
int onDup(Entry entry, int oldfd, int newfd, int flags);
int onFcntl(Entry entry, int fd, int command, void* arg);

}  // namespace ambrix_stand_in

#define AMBRIX_STAND_IN extern "C" __attribute__((visibility("default")))

#define AMBRIX_STAND_IN_Exists(name)                                                        \
    AMBRIX_STAND_IN int name(const char* path, int mode) {                                  \
        return ambrix_stand_in::onExists(interpose::Entry::name, interpose::kCurrentDirectory, path, mode, 0); \
    }
#define AMBRIX_STAND_IN_ExistsAt(name)                                                      \
    AMBRIX_STAND_IN int name(int dirfd, const char* path, int mode, int flags) {            \
        return ambrix_stand_in::onExists(interpose::Entry::name, dirfd, path, mode, flags); \
    }
// Declares mode: the argument an open takes after the flags that ask for one.
#define AMBRIX_MODE_ARGUMENT(flags)            \
    unsigned mode = 0;                         \
    if (interpose::openTakesMode(flags)) {     \
        va_list ap;                            \
        va_start(ap, flags);                   \
        mode = va_arg(ap, unsigned);           \
        va_end(ap);                            \
    }
#define AMBRIX_STAND_IN_Open(name)                                                          \
    AMBRIX_STAND_IN int name(const char* path, int flags, ...) {                            \
        AMBRIX_MODE_ARGUMENT(flags)                                                         \
        return ambrix_stand_in::onOpen(interpose::Entry::name, interpose::kCurrentDirectory, path, flags, mode); \
    }
#define AMBRIX_STAND_IN_OpenAt(name)                                                        \
    AMBRIX_STAND_IN int name(int dirfd, const char* path, int flags, ...) {                 \
        AMBRIX_MODE_ARGUMENT(flags)                                                         \
        return ambrix_stand_in::onOpen(interpose::Entry::name, dirfd, path, flags, mode);   \
    }
// The fortified forms, emitted by compilers for an open without a mode.
#define AMBRIX_STAND_IN_Open2(name)                                                         \
    AMBRIX_STAND_IN int name(const char* path, int flags) {                                 \
        return ambrix_stand_in::onOpen(interpose::Entry::name, interpose::kCurrentDirectory, path, flags, 0); \
    }
#define AMBRIX_STAND_IN_OpenAt2(name)                                                       \
    AMBRIX_STAND_IN int name(int dirfd, const char* path, int flags) {                      \
        return ambrix_stand_in::onOpen(interpose::Entry::name, dirfd, path, flags, 0);      \
    }
#define AMBRIX_STAND_IN_Ioctl(name)                                                         \
    AMBRIX_STAND_IN int name(int fd, unsigned long code, ...) {                             \
        va_list ap;                                                                         \
        va_start(ap, code);                                                                 \
        void* arg = va_arg(ap, void*);                                                      \
        va_end(ap);                                                                         \
        return ambrix_stand_in::onIoctl(interpose::Entry::name, fd, code, arg);             \
    }
#define AMBRIX_STAND_IN_Close(name) \
    AMBRIX_STAND_IN int name(int fd) { return ambrix_stand_in::onClose(interpose::Entry::name, fd); }
#define AMBRIX_STAND_IN_CloseRange(name)                                                    \
    AMBRIX_STAND_IN int name(unsigned first, unsigned last, int flags) {                    \
        return ambrix_stand_in::onCloseRange(interpose::Entry::name, first, last, flags);   \
    }
#define AMBRIX_STAND_IN_Dup(name) \
    AMBRIX_STAND_IN int name(int fd) { return ambrix_stand_in::onDup(interpose::Entry::name, fd, -1, 0); }
#define AMBRIX_STAND_IN_Dup2(name)                                                          \
    AMBRIX_STAND_IN int name(int oldfd, int newfd) {                                        \
        return ambrix_stand_in::onDup(interpose::Entry::name, oldfd, newfd, 0);             \
    }
#define AMBRIX_STAND_IN_Dup3(name)                                                          \
    AMBRIX_STAND_IN int name(int oldfd, int newfd, int flags) {                             \
        return ambrix_stand_in::onDup(interpose::Entry::name, oldfd, newfd, flags);         \
    }
// The argument is an int or a pointer by command; read as wide as either,
// as the C library itself reads it.
#define AMBRIX_STAND_IN_Fcntl(name)                                                         \
    AMBRIX_STAND_IN int name(int fd, int command, ...) {                                    \
        va_list ap;                                                                         \
        va_start(ap, command);                                                              \
        void* arg = va_arg(ap, void*);                                                      \
        va_end(ap);                                                                         \
        return ambrix_stand_in::onFcntl(interpose::Entry::name, fd, command, arg);          \
    }

#define AMBRIX_DEFINE_STAND_IN(kind, name, fallback) AMBRIX_STAND_IN_##kind(name)
// Reserved names among them, but the C library's own: a stand-in must carry them.
// The C library's headers declare them, and this file must not include those.
#define AMBRIX_DEFINE_STAND_INS()                                          \
    _Pragma("GCC diagnostic push")                                         \
    _Pragma("GCC diagnostic ignored \"-Wmissing-declarations\"")           \
    AMBRIX_ENTRY_POINTS(AMBRIX_DEFINE_STAND_IN)                            \
    _Pragma("GCC diagnostic pop")
