#include "trace/trace_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "trace/trace_line.h"

namespace trace {
namespace {

uint64_t nowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void say(const char* text) {
    ssize_t ignored = write(2, text, strlen(text));
    (void)ignored;
}

// `path` with "%p" replaced by the process id; false when it does not fit.
bool expandPath(const char* path, char* out, size_t capacity) {
    size_t at = 0;
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '%' && path[i + 1] == 'p') {
            char digits[16];
            int n = 0;
            unsigned long pid = static_cast<unsigned long>(getpid());
            do {
                digits[n++] = static_cast<char>('0' + pid % 10);
                pid /= 10;
            } while (pid != 0);
            while (n > 0) {
                if (at + 1 >= capacity) return false;
                out[at++] = digits[--n];
            }
            ++i;
            continue;
        }
        if (at + 1 >= capacity) return false;
        out[at++] = path[i];
    }
    out[at] = '\0';
    return true;
}

// The one complaint: the trace goes missing, the program goes on.
void complainOnce(TraceSink& sink, const char* path, int error) {
    if (sink.warned) return;
    sink.warned = true;
    say(sink.who);
    say(": cannot write the trace");
    if (path != nullptr) {
        say(" to ");
        say(path);
    }
    say(": ");
    say(strerror(error));
    say("; going on without it\n");
}

}  // namespace

bool TraceSink::start(const char* path, const char* owner, const char* source, unsigned presentNodes) {
    pthread_mutex_lock(&lock);
    who = owner;
    if (writing) {
        writing = false;
        syscall(SYS_close, fd);
    }
    char expanded[4096];
    if (!expandPath(path, expanded, sizeof expanded)) {
        complainOnce(*this, path, ENAMETOOLONG);
        pthread_mutex_unlock(&lock);
        return false;
    }
    // The raw call: a preloaded open of our own must not see the trace file.
    long opened = syscall(SYS_openat, AT_FDCWD, expanded,
                          O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (opened < 0) {
        complainOnce(*this, expanded, errno);
        pthread_mutex_unlock(&lock);
        return false;
    }
    fd = static_cast<int>(opened);
    seq = 0;
    startMicros = nowMicros();
    char line[kMaxLineLength];
    size_t length = formatHeader(line, source, presentNodes);
    writing = write(fd, line, length) == static_cast<ssize_t>(length);
    if (!writing) {
        complainOnce(*this, expanded, errno != 0 ? errno : ENOSPC);
        syscall(SYS_close, fd);
    }
    pthread_mutex_unlock(&lock);
    return writing;
}

void TraceSink::stop() {
    pthread_mutex_lock(&lock);
    if (writing) syscall(SYS_close, fd);
    writing = false;
    pthread_mutex_unlock(&lock);
}

namespace {

// Numbers, stamps and writes one event under the sink's lock, so that the
// file's order is the order of the sequence numbers. errno is the caller's
// and is kept.
template <typename Format>
void emit(TraceSink& sink, Format format) {
    if (!__atomic_load_n(&sink.writing, __ATOMIC_ACQUIRE)) return;
    int saved = errno;
    pthread_mutex_lock(&sink.lock);
    if (sink.writing) {
        Stamp stamp{++sink.seq, nowMicros() - sink.startMicros, syscall(SYS_gettid)};
        char line[kMaxLineLength];
        size_t length = format(line, stamp);
        if (write(sink.fd, line, length) != static_cast<ssize_t>(length)) {
            complainOnce(sink, nullptr, errno != 0 ? errno : ENOSPC);
            sink.writing = false;
            syscall(SYS_close, sink.fd);
        }
    }
    pthread_mutex_unlock(&sink.lock);
    errno = saved;
}

}  // namespace

void TraceSink::access(HubNode node, int mode, int result, int error) {
    emit(*this, [&](char* line, const Stamp& stamp) {
        return formatAccess(line, stamp, node, mode, result, error);
    });
}

void TraceSink::open(HubNode node, int flags, int result, int error) {
    emit(*this, [&](char* line, const Stamp& stamp) {
        return formatOpen(line, stamp, node, flags, result, error);
    });
}

void TraceSink::ioctl(HubNode node, uint32_t code, const uint8_t* in, const uint8_t* out,
                      size_t length, int result, int error) {
    emit(*this, [&](char* line, const Stamp& stamp) {
        return formatIoctl(line, stamp, node, code, in, out, length, result, error);
    });
}

}  // namespace trace
