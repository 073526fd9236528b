#include "trace/write/trace_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <string.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "trace/write/trace_format.h"
#include "trace/write/trace_line.h"
#include "trace/write/trace_ring.h"

namespace trace {
namespace {

enum SinkState { kOff = 0, kPending, kWriting, kFailed };

// Inside the sink on this thread: a signal handler's hub call finds it set.
__attribute__((tls_model("initial-exec"))) thread_local bool tInSink = false;
// This thread's id, asked once; a forked child's thread asks again.
__attribute__((tls_model("initial-exec"))) thread_local long tThread = 0;

long threadId() {
    if (tThread == 0) tThread = syscall(SYS_gettid);
    return tThread;
}

// This process's id, asked once; a forked child asks again.
long gProcess;

long processId() {
    long known = __atomic_load_n(&gProcess, __ATOMIC_RELAXED);
    if (known != 0) return known;
    known = syscall(SYS_getpid);
    __atomic_store_n(&gProcess, known, __ATOMIC_RELAXED);
    return known;
}

uint64_t microsOn(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint64_t nowMicros() { return microsOn(CLOCK_MONOTONIC); }

// Both clocks of the trace's start, side by side, so that no suspend falls
// between them; no later than `notAfter`, the start of an exchange the
// trace is opened for, so that no line begins before the trace.
void markStart(TraceSink& sink, uint64_t notAfter = UINT64_MAX) {
    uint64_t boottime = microsOn(CLOCK_BOOTTIME);
    uint64_t monotonic = nowMicros();
    if (notAfter < monotonic) {
        boottime -= monotonic - notAfter;
        monotonic = notAfter;
    }
    __atomic_store_n(&sink.startBootMicros, boottime, __ATOMIC_RELAXED);
    __atomic_store_n(&sink.startMicros, monotonic, __ATOMIC_RELAXED);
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

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield");
#endif
}

// The sink's lock, on a futex word: held for one write, so a waiter spins
// a little before it sleeps.
void lockSink(TraceSink& sink) {
    int free = 0;
    if (__atomic_compare_exchange_n(&sink.lock, &free, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    for (int spins = 0; spins < 1000; ++spins) {
        relax();
        free = 0;
        if (__atomic_load_n(&sink.lock, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(&sink.lock, &free, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            return;
        }
    }
    while (__atomic_exchange_n(&sink.lock, 2, __ATOMIC_ACQUIRE) != 0) {
        syscall(SYS_futex, &sink.lock, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
    }
}

void unlockSink(TraceSink& sink) {
    if (__atomic_exchange_n(&sink.lock, 0, __ATOMIC_RELEASE) == 2) {
        syscall(SYS_futex, &sink.lock, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

// The lock outside the line flow (start, stop, a descriptor moved), for a
// thread that is not inside the sink already.
struct Turn {
    TraceSink& sink;
    explicit Turn(TraceSink& s) : sink(s) {
        tInSink = true;
        lockSink(sink);
    }
    ~Turn() {
        unlockSink(sink);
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

// Writes `head` and `tail` as one line, in one write when it goes whole,
// through interruptions and short writes. A line that cannot be finished is
// taken back out, so the file stays whole lines.
bool writeLine(TraceSink& sink, const char* head, size_t headLength, const char* tail, size_t tailLength) {
    size_t length = headLength + tailLength;
    size_t done = 0;
    int error = 0;
    while (done < length) {
        iovec pieces[2];
        int count = 0;
        if (done < headLength) pieces[count++] = iovec{const_cast<char*>(head + done), headLength - done};
        size_t intoTail = done > headLength ? done - headLength : 0;
        pieces[count++] = iovec{const_cast<char*>(tail + intoTail), tailLength - intoTail};
        long n = syscall(SYS_writev, sink.fd, pieces, count);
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

bool writeLine(TraceSink& sink, const char* line, size_t length) { return writeLine(sink, "", 0, line, length); }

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

// Where the trace is recorded, read at its open: system calls into the
// stack, no heap, nothing that waits.
struct OriginText {
    char startUtc[32];
    char kernel[sizeof(utsname::release)];
    char process[64];
    char fingerprint[92];  // PROP_VALUE_MAX
    char bootId[40];       // "8-4-4-4-12" hex digits, or empty
};

// The kernel's id of this boot, which tells two boots' monotonic clocks
// apart; empty when it cannot be read or is not in its shape.
void readBootId(char* out, size_t capacity) {
    out[0] = '\0';
    long fd = syscall(SYS_openat, AT_FDCWD, "/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    char text[64];
    long got = syscall(SYS_read, static_cast<int>(fd), text, sizeof text);
    closeRaw(static_cast<int>(fd));
    constexpr size_t kLength = 36;
    if (got < static_cast<long>(kLength) || kLength + 1 > capacity) return;
    for (size_t i = 0; i < kLength; ++i) {
        char c = text[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return;
    }
    memcpy(out, text, kLength);
    out[kLength] = '\0';
}

// The process's name as /proc/self/comm says it, on a descriptor of our
// own opened and closed here; the thread's name when /proc is not there.
void readProcessName(char* out, size_t capacity) {
    out[0] = '\0';
    long fd = syscall(SYS_openat, AT_FDCWD, "/proc/self/comm", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    long got = -1;
    if (fd >= 0) {
        got = syscall(SYS_read, static_cast<int>(fd), out, capacity - 1);
        closeRaw(static_cast<int>(fd));
    }
    if (got <= 0) {
        char name[17] = {};
        got = prctl(PR_GET_NAME, name) == 0 ? static_cast<long>(strnlen(name, 16)) : 0;
        memcpy(out, name, static_cast<size_t>(got));
    }
    size_t length = static_cast<size_t>(got);
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\0')) --length;
    out[length] = '\0';
}

void readOrigin(const TraceSink& sink, OriginText& origin) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    uint64_t wallMicros = static_cast<uint64_t>(wall.tv_sec) * 1000000u + static_cast<uint64_t>(wall.tv_nsec) / 1000u;
    uint64_t since = nowMicros() - sink.startMicros;
    formatUtc(origin.startUtc, wallMicros > since ? wallMicros - since : 0);
    utsname about{};
    origin.kernel[0] = '\0';
    if (syscall(SYS_uname, &about) == 0) {
        memcpy(origin.kernel, about.release, sizeof origin.kernel);
        origin.kernel[sizeof origin.kernel - 1] = '\0';
    }
    readProcessName(origin.process, sizeof origin.process);
    readBootId(origin.bootId, sizeof origin.bootId);
    origin.fingerprint[0] = '\0';
    if (sink.propertyGet != nullptr && sink.propertyGet("ro.build.fingerprint", origin.fingerprint) <= 0) {
        origin.fingerprint[0] = '\0';
    }
    origin.fingerprint[sizeof origin.fingerprint - 1] = '\0';
}

size_t formatTraceHeader(const TraceSink& sink, char* line) {
    OriginText origin;
    readOrigin(sink, origin);
    return formatHeader(line, sink.source, sink.presentNodes != nullptr ? sink.presentNodes() : 0u,
                        Origin{"CLOCK_MONOTONIC", sink.startMicros, sink.startBootMicros, origin.startUtc, origin.kernel,
                               origin.process, origin.fingerprint, processId(), origin.bootId});
}

// Creates the file and writes its header; in a turn. `firstBegan`: when
// the exchange it is opened for began, if it is.
bool openTrace(TraceSink& sink, uint64_t firstBegan = UINT64_MAX) {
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
    // A flight recorder's stamps count from its start, before the file.
    if (sink.ringSize == 0 || sink.startMicros == 0) markStart(sink, firstBegan);
    char line[kMaxLineLength];
    size_t length = formatTraceHeader(sink, line);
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
    tThread = 0;
    gProcess = 0;
    for (int i = 0; i < gSinkCount; ++i) {
        TraceSink& sink = *gSinks[i];
        // A line the parent's threads were writing is theirs: the child
        // does not wait on it.
        sink.lock = 0;
        if (sink.state == kWriting) closeRaw(sink.fd);
        sink.fd = -1;
        // The parent's ring is the parent's: the child's stores never reach it.
        bool ringed = sink.ring != nullptr;
        unmapRing(sink.ring);
        sink.ring = nullptr;
        if (sink.state != kWriting && sink.state != kPending && !ringed) continue;
        sink.written = sink.lost = sink.reported = sink.size = 0;
        sink.ringAfter = 0;
        sink.windowEnd = 0;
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
    ringAfter = 0;
    windowEnd = 0;
    ring = nullptr;
    if (ringSize != 0) markStart(*this);
    // Looked up here, where a lookup may take the loader's lock; called at the open.
    propertyGet = reinterpret_cast<PropertyGet>(dlsym(RTLD_DEFAULT, "__system_property_get"));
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
    // Left mapped: a thread may be storing into it still.
    __atomic_store_n(&ring, nullptr, __ATOMIC_RELEASE);
    setState(*this, kOff);
}

bool TraceSink::recording() const {
    int now = __atomic_load_n(&state, __ATOMIC_ACQUIRE);
    return now == kPending || now == kWriting;
}

int TraceSink::descriptor() const {
    return __atomic_load_n(&state, __ATOMIC_ACQUIRE) == kWriting ? __atomic_load_n(&fd, __ATOMIC_ACQUIRE) : -1;
}

void TraceSink::sawClosed(unsigned first, unsigned last) {
    int now = descriptor();
    if (now >= 0 && static_cast<unsigned>(now) >= first && static_cast<unsigned>(now) <= last) {
        __atomic_store_n(&touched, 1, __ATOMIC_RELEASE);
    }
}

void TraceSink::stepAside(int target) {
    if (target < 0 || descriptor() != target) return;
    __atomic_store_n(&touched, 1, __ATOMIC_RELEASE);
    if (tInSink) {
        // A handler on a thread that is writing: the number is the program's to take.
        lose(*this, EBUSY, "the trace's descriptor was taken");
        return;
    }
    Turn inTurn(*this);
    if (state != kWriting || fd != target) return;
    long moved = syscall(SYS_fcntl, fd, F_DUPFD_CLOEXEC, static_cast<long>(fd) + 1);
    if (moved < 0) {
        lose(*this, errno, "the trace's descriptor was taken");
        return;
    }
    __atomic_store_n(&fd, static_cast<int>(moved), __ATOMIC_RELEASE);
}

namespace {

// The sequence number (and the count of lines dropped before it) opens the
// line: `{"seq":N,` and `"dropped":K,` are made under the lock, the rest
// of the line before it, and the two go out in one writev.
constexpr size_t kSeqPlaceholder = sizeof "{\"seq\":0," - 1;

size_t putNumber(char* out, uint64_t value) {
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

// A literal's characters without its terminating NUL: the line is counted, not terminated.
template <size_t N>
size_t putText(char* out, const char (&text)[N]) {
    memcpy(out, text, N - 1);
    return N - 1;
}

// What trace_line.cpp opens a line with, for this number and count.
size_t linePrefix(char* out, uint64_t seq, uint64_t dropped) {
    size_t at = putText(out, "{\"seq\":");
    at += putNumber(out + at, seq);
    out[at++] = ',';
    if (dropped != 0) {
        at += putText(out + at, "\"dropped\":");
        at += putNumber(out + at, dropped);
        out[at++] = ',';
    }
    return at;
}

size_t formatExchange(char* line, const Exchange& e, uint64_t start) {
    Stamp stamp{0, e.began > start ? e.began - start : 0, e.thread, 0, e.duration, processId()};
    switch (e.kind) {
        case RingKind::Access: return formatAccess(line, stamp, e.node, e.argument, e.result, e.error);
        case RingKind::Open: return formatOpen(line, stamp, e.node, e.argument, e.result, e.error);
        case RingKind::Ioctl: break;
    }
    return formatIoctl(line, stamp, e.node, e.code, e.in, e.out, e.length, e.result, e.error);
}

// What wakes a flight recorder: an open or a request that failed, or a
// request with a result other than 0 and -1 (but for the version query,
// whose result is the version). An existence test that finds no node is
// what detection does on every device, not a failure.
bool failed(const Exchange& e) {
    switch (e.kind) {
        case RingKind::Access: return e.result != 0 && e.error != ENOENT;
        case RingKind::Open: return e.result < 0;
        case RingKind::Ioctl: break;
    }
    if (e.result == 0) return false;
    if (e.result == -1) return true;
    const hub_request::Row* row = hub_request::find(e.node, e.code);
    return row == nullptr || row->request != hub_request::Request::GetVersion;
}

// Numbers and writes one formatted line; under the lock, the trace open.
void writeNumbered(TraceSink& sink, const char* line, size_t length) {
    uint64_t seq = sink.written + 1;
    uint64_t unreported = __atomic_load_n(&sink.lost, __ATOMIC_RELAXED) - sink.reported;
    char head[64];
    size_t headLength = linePrefix(head, seq, unreported);
    if (writeLine(sink, head, headLength, line + kSeqPlaceholder, length - kSeqPlaceholder)) {
        sink.written = seq;
        sink.reported += unreported;
    } else {
        __atomic_add_fetch(&sink.lost, 1, __ATOMIC_RELAXED);
    }
}

// Under the lock: the trace open and still ours, or false. Its descriptor
// is looked at only after the program's calls touched its number: the
// stand-ins keep every other change of it away. `began`: when the
// exchange to write began.
bool readyToWrite(TraceSink& sink, uint64_t began) {
    if (sink.state == kPending) openTrace(sink, began);
    if (sink.state != kWriting) return false;
    if (__atomic_exchange_n(&sink.touched, 0, __ATOMIC_ACQ_REL) != 0 && !stillOurs(sink)) {
        lose(sink, EBADF, "the trace's descriptor is no longer the trace");
        return false;
    }
    return true;
}

// Under the lock, at a flight recorder's first event: its ring file, with
// the header of the trace it reads as. A ring that cannot be made is said
// once, and nothing is recorded.
void makeRing(TraceSink& sink) {
    char path[sizeof sink.path + 32];
    char header[kMaxLineLength];
    if (!expandPath(sink.path, path, sizeof path - sizeof kRingFileSuffix)) {
        complainOnce(sink, sink.path, ENAMETOOLONG);
        setState(sink, kFailed);
        return;
    }
    memcpy(path + strlen(path), kRingFileSuffix, sizeof kRingFileSuffix);
    RingHeader* ring = createRing(path, sink.ringSize, sink.startMicros, header, formatTraceHeader(sink, header));
    if (ring == nullptr) {
        complainOnce(sink, path, errno);
        setState(sink, kFailed);
        return;
    }
    __atomic_store_n(&sink.ring, ring, __ATOMIC_RELEASE);
}

// The exchanges from `number` on that the window trace has not said are
// left out by the flight recorder: counted, and said on its next line.
void leaveOutUpTo(TraceSink& sink, uint64_t number) {
    if (number > sink.windowEnd) __atomic_add_fetch(&sink.lost, number - sink.windowEnd, __ATOMIC_RELAXED);
    if (number >= sink.windowEnd) sink.windowEnd = number + 1;
}

// Under the lock, exchange `number` of a flight recorder at or after a
// failure: the trace beside the ring gets the ring's N before (those still
// whole), the failure and the N after.
void writeWindow(TraceSink& sink, RingHeader* ring, const Exchange& e, uint64_t number, bool fails) {
    char line[kMaxLineLength];
    // The window closed while this one waited for the lock.
    if (!fails && sink.ringAfter == 0) return;
    if (!readyToWrite(sink, e.began)) return;
    if (sink.ringAfter == 0) {
        uint64_t from = number > sink.ringSize ? number - sink.ringSize : 0;
        for (uint64_t n = from > sink.windowEnd ? from : sink.windowEnd; n < number; ++n) {
            RingSlot copy;
            Exchange kept;
            if (!loadFromRing(ring, n, &copy, &kept)) continue;
            leaveOutUpTo(sink, n);
            writeNumbered(sink, line, formatExchange(line, kept, sink.startMicros));
        }
    } else if (!fails && number < sink.windowEnd) {
        // Said already among the ones before the failure.
        --sink.ringAfter;
        return;
    }
    leaveOutUpTo(sink, number);
    writeNumbered(sink, line, formatExchange(line, e, sink.startMicros));
    // A failure among the ones after opens a new window; then it arms again.
    sink.ringAfter = fails ? sink.ringSize : sink.ringAfter - 1;
}

// A flight recorder's exchange: stored in the ring with plain stores while
// none fails (no lock, no formatting, no system call); a failure and the
// ones after it are also written beside, under the lock. A signal handler's call
// made while its thread is inside the sink is stored, never waited on.
void ringExchange(TraceSink& sink, const Exchange& e, bool nested) {
    RingHeader* ring = __atomic_load_n(&sink.ring, __ATOMIC_ACQUIRE);
    if (ring == nullptr) {
        if (nested) return;
        lockSink(sink);
        if (sink.ring == nullptr && sink.state == kPending) makeRing(sink);
        ring = sink.ring;
        unlockSink(sink);
        if (ring == nullptr) return;
    }
    uint64_t number = claimInRing(ring);
    bool fails = failed(e);
    if (!nested && (fails || __atomic_load_n(&sink.ringAfter, __ATOMIC_RELAXED) != 0)) {
        // The window is written before this exchange takes the slot of the
        // N-th before it.
        lockSink(sink);
        if (sink.ring == ring) writeWindow(sink, ring, e, number, fails);
        unlockSink(sink);
    }
    storeInRing(ring, number, e);
}

// Stamps and formats one event outside the lock; under it, numbers and
// writes it. errno is the caller's and is kept.
void emit(TraceSink& sink, Exchange e) {
    bool ringed = sink.ringSize != 0;
    if (!sink.recording() && !(ringed && __atomic_load_n(&sink.ring, __ATOMIC_ACQUIRE) != nullptr)) return;
    bool nested = tInSink;
    if (nested && !ringed) {
        __atomic_add_fetch(&sink.lost, 1, __ATOMIC_RELAXED);
        return;
    }
    int saved = errno;
    tInSink = true;
    uint64_t now = clockMicros();
    if (e.began == 0) e.began = now;
    e.duration = now > e.began ? now - e.began : 0;
    e.thread = threadId();
    if (ringed) {
        ringExchange(sink, e, nested);
    } else {
        char line[kMaxLineLength];
        size_t length = 0;
        uint64_t start = __atomic_load_n(&sink.startMicros, __ATOMIC_RELAXED);
        if (__atomic_load_n(&sink.state, __ATOMIC_ACQUIRE) == kWriting) length = formatExchange(line, e, start);
        lockSink(sink);
        if (readyToWrite(sink, e.began)) {
            if (length == 0 || start != sink.startMicros) length = formatExchange(line, e, sink.startMicros);
            writeNumbered(sink, line, length);
        }
        unlockSink(sink);
    }
    tInSink = nested;
    errno = saved;
}

}  // namespace

uint64_t clockMicros() { return nowMicros(); }

bool parseRingSize(const char* text, uint32_t* size) {
    uint64_t value = 0;
    size_t i = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > kLongestRing) return false;
    }
    if (i == 0 || text[i] != '\0' || value == 0) return false;
    *size = static_cast<uint32_t>(value);
    return true;
}

void TraceSink::keepRing(uint32_t exchanges) {
    ringSize = exchanges;
    ringAfter = 0;
}

void TraceSink::access(HubNode node, int mode, int result, int error, uint64_t began) {
    emit(*this, Exchange{RingKind::Access, node, mode, 0, result, error, began, 0, 0, 0, nullptr, nullptr});
}

void TraceSink::open(HubNode node, int flags, int result, int error, uint64_t began) {
    emit(*this, Exchange{RingKind::Open, node, flags, 0, result, error, began, 0, 0, 0, nullptr, nullptr});
}

void TraceSink::ioctl(HubNode node, uint32_t code, const uint8_t* in, const uint8_t* out,
                      size_t length, int result, int error, uint64_t began) {
    emit(*this, Exchange{RingKind::Ioctl, node, 0, code, result, error, began, 0, 0, length, in, out});
}

}  // namespace trace
