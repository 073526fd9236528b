#include "recorder/raw_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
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
    int saved = errno;
    size_t copied = 0;
    if (__atomic_load_n(&gNoVmRead, __ATOMIC_RELAXED) == 0) {
        // A read that reaches a bad page stops there and says how far it got.
        iovec local{to, length};
        iovec remote{const_cast<void*>(from), length};
        long n = syscall(SYS_process_vm_readv, processId(), &local, 1, &remote, 1, 0);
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
