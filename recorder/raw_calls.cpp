#include "recorder/raw_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace recorder {
namespace {

// Set once process_vm_readv turns out to be missing (an emulator, a
// seccomp filter): from then on the bytes go through a pipe.
int gNoVmRead;

// Known only once asked; a forked child asks again.
long gProcessId;

void forgetProcessId() { gProcessId = 0; }

// The kernel reads the bytes into a pipe of the call's own, and answers
// EFAULT for a bad address as it would to the driver.
size_t throughPipe(void* to, const void* from, size_t length) {
    int ends[2];
    if (syscall(SYS_pipe2, ends, O_CLOEXEC) != 0) return 0;
    long written = syscall(SYS_write, ends[1], from, length);
    size_t copied = 0;
    if (written > 0 && syscall(SYS_read, ends[0], to, static_cast<size_t>(written)) == written) {
        copied = static_cast<size_t>(written);
    }
    syscall(SYS_close, ends[0]);
    syscall(SYS_close, ends[1]);
    return copied;
}

// The mapping that holds this thread's stack, learnt at its first request
// on a buffer above its stack pointer: [tStackLow, tStackHigh), high 1 once
// it cannot be learnt.
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t tStackLow = 0;
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t tStackHigh = 0;

uintptr_t hexNumber(const char* text, size_t length, size_t* at) {
    uintptr_t value = 0;
    for (; *at < length; ++*at) {
        char c = text[*at];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value << 4 | static_cast<uintptr_t>(digit);
    }
    return value;
}

// The mapping of /proc/self/maps that holds `sp`, read a piece at a time
// with raw calls on a descriptor of its own: no heap, no stdio.
void learnStack(uintptr_t sp) {
    tStackLow = UINTPTR_MAX;
    tStackHigh = 1;
    long fd = syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char piece[512];
    size_t held = 0;
    bool skipping = false;  // the rest of a line longer than the piece
    for (;;) {
        long got = syscall(SYS_read, static_cast<int>(fd), piece + held, sizeof piece - held);
        if (got <= 0) break;
        held += static_cast<size_t>(got);
        size_t start = 0;
        for (size_t end = 0; end < held; ++end) {
            if (piece[end] != '\n') continue;
            if (skipping) {
                skipping = false;
                start = end + 1;
                continue;
            }
            // "low-high rw-p ...": the stack is read and written.
            size_t at = start;
            uintptr_t low = hexNumber(piece, end, &at);
            ++at;
            uintptr_t high = hexNumber(piece, end, &at);
            bool readable = at + 2 < end && piece[at + 1] == 'r' && piece[at + 2] == 'w';
            if (low <= sp && sp < high && readable) {
                tStackLow = low;
                tStackHigh = high;
                syscall(SYS_close, static_cast<int>(fd));
                return;
            }
            start = end + 1;
        }
        // A line longer than the piece is no stack's (a stack's names no file).
        if (start == 0 && held == sizeof piece) {
            skipping = true;
            held = 0;
            continue;
        }
        held -= start;
        memmove(piece, piece + start, held);
    }
    syscall(SYS_close, static_cast<int>(fd));
}

// Whether the `length` bytes at `from` lie between this thread's stack
// pointer and the end of the mapping that holds its stack: the frames of
// the calls it is in, mapped as long as it runs. A thread on an alternate
// signal stack is not there.
bool onOwnStack(const void* from, size_t length) {
    uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t at = reinterpret_cast<uintptr_t>(from);
    if (at < sp || at + length < at) return false;
    if (tStackHigh == 0) learnStack(sp);
    return sp >= tStackLow && at + length <= tStackHigh;
}

}  // namespace

long processId() {
    long pid = __atomic_load_n(&gProcessId, __ATOMIC_RELAXED);
    if (pid != 0) return pid;
    static int handlers;
    if (__atomic_exchange_n(&handlers, 1, __ATOMIC_ACQ_REL) == 0) pthread_atfork(nullptr, nullptr, forgetProcessId);
    pid = syscall(SYS_getpid);
    __atomic_store_n(&gProcessId, pid, __ATOMIC_RELAXED);
    return pid;
}

size_t copyFromCaller(void* to, const void* from, size_t length) {
    if (length == 0 || from == nullptr) return 0;
    if (onOwnStack(from, length)) {
        memcpy(to, from, length);
        return length;
    }
    int saved = errno;
    size_t copied = 0;
    if (__atomic_load_n(&gNoVmRead, __ATOMIC_RELAXED) == 0) {
        // A read that reaches a bad page stops there and says how far it got.
        iovec local{to, length};
        iovec remote{const_cast<void*>(from), length};
        // syscall() reads every argument as a long: the counts and the flags
        // are given as such, or the last one, passed on the stack, is garbage
        // above its low half.
        long n = syscall(SYS_process_vm_readv, processId(), &local, 1UL, &remote, 1UL, 0UL);
        if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
            __atomic_store_n(&gNoVmRead, 1, __ATOMIC_RELAXED);
            copied = throughPipe(to, from, length);
        } else if (n > 0) {
            copied = static_cast<size_t>(n);
        }
    } else {
        copied = throughPipe(to, from, length);
    }
    errno = saved;
    return copied;
}

void say(const char* text) {
    int saved = errno;
    long ignored = syscall(SYS_write, 2, text, strlen(text));
    (void)ignored;
    errno = saved;
}

}  // namespace recorder
