#include "recorder/raw_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace recorder {
namespace {

// Set once process_vm_readv turns out to be missing (an emulator, a
// seccomp filter): from then on the bytes go through a pipe.
int gNoVmRead;

// The kernel reads the bytes into a pipe of the call's own, and answers
// EFAULT for a bad address as it would to the driver.
bool throughPipe(void* to, const void* from, size_t length) {
    int ends[2];
    if (syscall(SYS_pipe2, ends, O_CLOEXEC) != 0) return false;
    bool copied = syscall(SYS_write, ends[1], from, length) == static_cast<long>(length) &&
                  syscall(SYS_read, ends[0], to, length) == static_cast<long>(length);
    syscall(SYS_close, ends[0]);
    syscall(SYS_close, ends[1]);
    return copied;
}

}  // namespace

bool copyFromCaller(void* to, const void* from, size_t length) {
    if (length == 0) return true;
    if (from == nullptr) return false;
    int saved = errno;
    bool copied;
    if (__atomic_load_n(&gNoVmRead, __ATOMIC_RELAXED) == 0) {
        iovec local{to, length};
        iovec remote{const_cast<void*>(from), length};
        long n = syscall(SYS_process_vm_readv, syscall(SYS_getpid), &local, 1, &remote, 1, 0);
        if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
            __atomic_store_n(&gNoVmRead, 1, __ATOMIC_RELAXED);
            copied = throughPipe(to, from, length);
        } else {
            copied = n == static_cast<long>(length);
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
