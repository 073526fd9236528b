#include "trace/trace_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "trace/trace_line.h"

namespace trace {
namespace {

enum SinkState { kOff = 0, kPending, kWriting, kFailed };

// Inside the sink on this thread: a signal handler's hub call finds it set.
__attribute__((tls_model("initial-exec"))) thread_local bool tInSink = false;

uint64_t nowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// The raw calls throughout: a preloaded stand-in must never see the trace
// file, and a raw write is no cancellation point that could leave a turn
// taken for good.
void closeRaw(int fd) { syscall(SYS_close, fd); }

void say(const char* text) {
    long ignored = syscall(SYS_write, 2, text, strlen(text));
    (void)ignored;
}

bool namesProcess(const char* path) {
    for (size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '%' && path[i + 1] == 'p') return true;
    }
    return false;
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

// The one complaint: the trace goes missing (or loses lines), the program goes on.
void complainOnce(TraceSink& sink, const char* path, int error, const char* what = "cannot write the trace") {
    if (sink.warned) return;
    sink.warned = true;
    say(sink.who);
    say(": ");
    say(what);
    if (path != nullptr) {
        say(" to ");
        say(path);
    }
    say(": ");
    say(strerror(error));
    say("; going on without it\n");
}

// Turns: one ticket per line, taken in the order of the file.
uint32_t takeTicket(TraceSink& sink) { return __atomic_add_fetch(&sink.nextTicket, 1, __ATOMIC_SEQ_CST); }

void awaitTurn(TraceSink& sink, uint32_t ticket) {
    for (int spins = 0;; ++spins) {
        uint32_t done = __atomic_load_n(&sink.turn, __ATOMIC_SEQ_CST);
        if (done == ticket - 1) return;
        if (spins < 64) continue;
        __atomic_add_fetch(&sink.waiters, 1, __ATOMIC_SEQ_CST);
        syscall(SYS_futex, &sink.turn, FUTEX_WAIT_PRIVATE, done, nullptr, nullptr, 0);
        __atomic_sub_fetch(&sink.waiters, 1, __ATOMIC_SEQ_CST);
    }
}

void endTurn(TraceSink& sink, uint32_t ticket) {
    __atomic_store_n(&sink.turn, ticket, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&sink.waiters, __ATOMIC_SEQ_CST) != 0) {
        syscall(SYS_futex, &sink.turn, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

// A turn outside the line flow (start, stop, a descriptor moved), for a
// thread that is not inside the sink already.
struct Turn {
    TraceSink& sink;
    uint32_t ticket;
    explicit Turn(TraceSink& s) : sink(s), ticket(takeTicket(s)) {
        tInSink = true;
        awaitTurn(sink, ticket);
    }
    ~Turn() {
        endTurn(sink, ticket);
        tInSink = false;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

void setState(TraceSink& sink, int state) { __atomic_store_n(&sink.state, state, __ATOMIC_RELEASE); }

// Whether the descriptor still holds the file the sink created: anything
// else is someone else's, never to be written or closed.
bool stillOurs(const TraceSink& sink) {
    struct stat now {};
    return fstat(sink.fd, &now) == 0 && static_cast<uint64_t>(now.st_dev) == sink.device &&
           static_cast<uint64_t>(now.st_ino) == sink.inode;
}

// The trace no longer has a descriptor of its own; nothing is closed.
void lose(TraceSink& sink, int error, const char* what) {
    complainOnce(sink, nullptr, error, what);
    __atomic_store_n(&sink.fd, -1, __ATOMIC_RELEASE);
    setState(sink, kFailed);
}

// Writes the line whole, through interruptions and short writes. A line
// that cannot be finished is taken back out, so the file stays whole lines.
bool writeLine(TraceSink& sink, const char* line, size_t length) {
    size_t done = 0;
    int error = 0;
    while (done < length) {
        long n = syscall(SYS_write, sink.fd, line + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        error = n == 0 ? ENOSPC : errno;
        break;
    }
    if (done == length) {
        sink.size += length;
        return true;
    }
    if (done > 0) {
        int ignored = ftruncate64(sink.fd, static_cast<off64_t>(sink.size));
        (void)ignored;
    }
    complainOnce(sink, nullptr, error, "cannot write every line of the trace");
    return false;
}

// A high descriptor, out of the way of a program that counts its own from 3.
int moveOutOfTheWay(int fd) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 128) return fd;
    rlim_t hint = limit.rlim_cur > 1064 ? 1000 : limit.rlim_cur - 64;
    long moved = syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, static_cast<long>(hint));
    if (moved < 0) return fd;
    closeRaw(fd);
    return static_cast<int>(moved);
}

// Creates the file and writes its header; in a turn.
bool openTrace(TraceSink& sink) {
    char expanded[sizeof sink.path + 32];
    if (!expandPath(sink.path, expanded, sizeof expanded)) {
        complainOnce(sink, sink.path, ENAMETOOLONG);
        setState(sink, kFailed);
        errno = ENAMETOOLONG;
        return false;
    }
    const int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_LARGEFILE;
    long opened = syscall(SYS_openat, AT_FDCWD, expanded, kFlags | O_CREAT | O_EXCL, 0600);
    int error = errno;
    struct stat file {};
    if (opened < 0 && error == EEXIST && sink.takeEmptyFile) {
        opened = syscall(SYS_openat, AT_FDCWD, expanded, kFlags);
        error = errno;
        if (opened >= 0 && (fstat(static_cast<int>(opened), &file) != 0 || !S_ISREG(file.st_mode) ||
                            file.st_size != 0 || file.st_uid != geteuid())) {
            closeRaw(static_cast<int>(opened));
            opened = -1;
            error = EEXIST;
        }
    }
    if (opened >= 0 && (fstat(static_cast<int>(opened), &file) != 0 || !S_ISREG(file.st_mode))) {
        closeRaw(static_cast<int>(opened));
        opened = -1;
        error = EINVAL;
    }
    if (opened < 0) {
        complainOnce(sink, expanded, error);
        setState(sink, kFailed);
        errno = error;
        return false;
    }
    sink.fd = moveOutOfTheWay(static_cast<int>(opened));
    sink.device = static_cast<uint64_t>(file.st_dev);
    sink.inode = static_cast<uint64_t>(file.st_ino);
    sink.size = 0;
    sink.written = 0;
    __atomic_store_n(&sink.startMicros, nowMicros(), __ATOMIC_RELAXED);
    char line[kMaxLineLength];
    size_t length = formatHeader(line, sink.source, sink.presentNodes != nullptr ? sink.presentNodes() : 0u);
    if (!writeLine(sink, line, length)) {
        closeRaw(sink.fd);
        sink.fd = -1;
        setState(sink, kFailed);
        errno = ENOSPC;
        return false;
    }
    setState(sink, kWriting);
    return true;
}

// The sinks of this library, for the forked child.
TraceSink* gSinks[4];
int gSinkCount;
int gForkHandlers;

void inForkedChild() {
    for (int i = 0; i < gSinkCount; ++i) {
        TraceSink& sink = *gSinks[i];
        // Lines the parent's threads were writing are theirs: no turn waits on them.
        sink.turn = sink.nextTicket;
        sink.waiters = 0;
        if (sink.state == kWriting) closeRaw(sink.fd);
        sink.fd = -1;
        if (sink.state != kWriting && sink.state != kPending) continue;
        sink.written = sink.lost = sink.reported = sink.size = 0;
        sink.state = namesProcess(sink.path) ? kPending : kOff;
    }
}

void enrol(TraceSink& sink) {
    for (int i = 0; i < gSinkCount; ++i) {
        if (gSinks[i] == &sink) return;
    }
    if (gSinkCount < static_cast<int>(sizeof gSinks / sizeof gSinks[0])) gSinks[gSinkCount++] = &sink;
    if (__atomic_exchange_n(&gForkHandlers, 1, __ATOMIC_ACQ_REL) == 0) {
        pthread_atfork(nullptr, nullptr, inForkedChild);
    }
}

}  // namespace

bool TraceSink::start(const char* path_, const char* owner, const char* source_, PresentNodes present,
                      bool openNow) {
    enrol(*this);
    Turn inTurn(*this);
    if (state == kWriting && stillOurs(*this)) closeRaw(fd);
    fd = -1;
    who = owner;
    source = source_;
    presentNodes = present;
    takeEmptyFile = openNow;
    lost = reported = 0;
    size_t length = strlen(path_);
    if (length >= sizeof path) {
        complainOnce(*this, path_, ENAMETOOLONG);
        setState(*this, kFailed);
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(path, path_, length + 1);
    setState(*this, kPending);
    return openNow ? openTrace(*this) : true;
}

void TraceSink::stop() {
    Turn inTurn(*this);
    if (state == kWriting && stillOurs(*this)) closeRaw(fd);
    fd = -1;
    setState(*this, kOff);
}

bool TraceSink::recording() const {
    int now = __atomic_load_n(&state, __ATOMIC_ACQUIRE);
    return now == kPending || now == kWriting;
}

int TraceSink::descriptor() const {
    return __atomic_load_n(&state, __ATOMIC_ACQUIRE) == kWriting ? __atomic_load_n(&fd, __ATOMIC_ACQUIRE) : -1;
}

void TraceSink::stepAside(int target) {
    if (target < 0 || descriptor() != target) return;
    if (tInSink) {
        // A handler on a thread that is writing: the number is the program's to take.
        lose(*this, EBUSY, "the trace's descriptor was taken");
        return;
    }
    Turn inTurn(*this);
    if (state != kWriting || fd != target) return;
    long moved = syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, static_cast<long>(fd + 1));
    if (moved < 0) {
        lose(*this, errno, "the trace's descriptor was taken");
        return;
    }
    __atomic_store_n(&fd, static_cast<int>(moved), __ATOMIC_RELEASE);
}

namespace {

// Stamps and formats one event before its turn, so that the turn holds no
// more than the write; the guess at its sequence number is checked in the
// turn and the line made again when it was wrong. errno is the caller's and
// is kept.
template <typename Format>
void emit(TraceSink& sink, Format format) {
    if (!sink.recording()) return;
    if (tInSink) {
        __atomic_add_fetch(&sink.lost, 1, __ATOMIC_RELAXED);
        return;
    }
    int saved = errno;
    tInSink = true;
    uint64_t now = nowMicros();
    long thread = syscall(SYS_gettid);
    uint32_t ticket = takeTicket(sink);
    char line[kMaxLineLength];
    size_t length = 0;
    uint64_t guess = 0;
    if (__atomic_load_n(&sink.state, __ATOMIC_ACQUIRE) == kWriting) {
        uint32_t ahead = ticket - __atomic_load_n(&sink.turn, __ATOMIC_ACQUIRE);
        guess = __atomic_load_n(&sink.written, __ATOMIC_RELAXED) + ahead;
        uint64_t start = __atomic_load_n(&sink.startMicros, __ATOMIC_RELAXED);
        length = format(line, Stamp{guess, now > start ? now - start : 0, thread});
    }
    awaitTurn(sink, ticket);
    if (sink.state == kPending) openTrace(sink);
    if (sink.state == kWriting) {
        if (!stillOurs(sink)) {
            lose(sink, EBADF, "the trace's descriptor is no longer the trace");
        } else {
            uint64_t seq = sink.written + 1;
            uint64_t unreported = __atomic_load_n(&sink.lost, __ATOMIC_RELAXED) - sink.reported;
            if (length == 0 || guess != seq || unreported != 0) {
                length = format(line, Stamp{seq, now > sink.startMicros ? now - sink.startMicros : 0, thread,
                                            unreported});
            }
            if (writeLine(sink, line, length)) {
                __atomic_store_n(&sink.written, seq, __ATOMIC_RELAXED);
                sink.reported += unreported;
            } else {
                __atomic_add_fetch(&sink.lost, 1, __ATOMIC_RELAXED);
            }
        }
    }
    endTurn(sink, ticket);
    tInSink = false;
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
