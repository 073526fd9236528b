// The next definition of each entry point (the C library's, or another
// stand-in's further down the preload chain), found once on first use with
// dlsym(RTLD_NEXT), and the calls made through it. A name this C library
// lacks is reached through its fallback, and a fallback it lacks too through
// the system call.
//
// This header declares no C library names, so a file that defines the
// stand-ins can include it without clashing with the system headers.
#pragma once

#include "interpose/entry_points.h"

namespace interpose {

// The call as made, passed on unchanged. `dirfd` is ignored by the forms
// without one, `mode` by those without one.
int callExists(Entry entry, int dirfd, const char* path, int mode, int flags);
int callOpen(Entry entry, int dirfd, const char* path, int flags, unsigned mode);
int callIoctl(Entry entry, int fd, unsigned long code, void* arg);
int callClose(Entry entry, int fd);
int callCloseRange(Entry entry, unsigned first, unsigned last, int flags);
// close_range from `first` to `last` with the descriptor `keep` (a trace's
// own, when it is one; -1 for none) left out of it.
int closeRangeAround(Entry entry, unsigned first, unsigned last, int flags, int keep);
// dup (newfd -1), dup2, dup3: whichever `entry` is.
int callDup(Entry entry, int oldfd, int newfd, int flags);
int callFcntl(Entry entry, int fd, int command, void* arg);

// The system headers' constants, for files that cannot include them.
extern const int kCurrentDirectory;  // AT_FDCWD
bool openTakesMode(int flags);       // O_CREAT, or O_TMPFILE
// Whether fcntl's `command` makes a duplicate, and whether it closes on exec.
bool duplicates(int command, bool* closeOnExec);
bool closesOnExec(int dupFlags);      // dup3's O_CLOEXEC
bool rangeOnlyMarksCloseOnExec(int closeRangeFlags);
int closeOnExecOpenFlag();            // O_CLOEXEC, as open's flags carry it

// A probe of the nodes made by a stand-in for its own purposes: the stand-ins
// further down answer it and leave it out of their counts and traces. Shared
// by name between every stand-in library in the process.
bool quiet();
class QuietProbe {
public:
    QuietProbe();
    ~QuietProbe();
    QuietProbe(const QuietProbe&) = delete;
    QuietProbe& operator=(const QuietProbe&) = delete;
};

}  // namespace interpose
