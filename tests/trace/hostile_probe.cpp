// What a busy or careless host process does around the recorder (and the
// simulated hub's own recording): forks while threads exchange, starts
// programs, takes descriptors back, duplicates node descriptors, makes hub
// calls from signal handlers, fills its file size limit, hands over bad
// buffers. Each mode prints what the caller saw and exits 0 unless it saw
// something go wrong; the scripts around it read the traces.
//
//   hostile_probe MODE [ARGS]
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/hub/request_codes.h"

namespace {

const char kNode[] = "/dev/kovish";

// One block read: open, one request, close.
int exchange() {
    int fd = open(kNode, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    uint8_t block[255] = {};
    int result = ioctl(fd, hub_request::kIrConfigGetKovish, block);
    close(fd);
    return result;
}

int version(int fd) {
    uint8_t word[4] = {};
    errno = 0;
    int result = ioctl(fd, hub_request::kGetVersion, word);
    return result < 0 ? -errno : result;
}

double seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The four hammer threads of forkWhileWriting: each round the main thread
// opens lets each make kRoundExchanges exchanges, and the main thread forks
// once one of them has begun. The trace grows by the same few lines per child
// however long a child takes to end on a busy machine (hammers running on
// while the parent waits would make a trace too long to read back in time
// under the sanitizers), and every fork still falls among recorded calls.
constexpr int kHammers = 4;
constexpr int kRoundExchanges = 3;
pthread_mutex_t gGate = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gRoundOpened = PTHREAD_COND_INITIALIZER;
int gRound;     // under gGate: the rounds opened
bool gStop;     // under gGate
int gBegun;     // atomic: exchanges the hammers have begun, all rounds

void* hammer(void*) {
    int done = 0;
    for (;;) {
        pthread_mutex_lock(&gGate);
        while (gRound == done && !gStop) pthread_cond_wait(&gRoundOpened, &gGate);
        bool stop = gStop;
        done = gRound;
        pthread_mutex_unlock(&gGate);
        if (stop) return nullptr;
        for (int i = 0; i < kRoundExchanges; ++i) {
            __atomic_add_fetch(&gBegun, 1, __ATOMIC_RELAXED);
            access(kNode, F_OK);
            exchange();
        }
    }
}

// Children forked while other threads are inside recorded calls; each makes
// a hub call of its own and ends. A child that has not ended 5 s after its
// fork hung: it makes two hub calls, a few milliseconds under the sanitizers
// on a busy two-core machine, and a child stuck on a lock its parent's
// threads held never ends. The main thread waits up to 5 s for a hammer to
// begin a round's first exchange (a thread woken: 0.4 ms on average on two
// busy cores, 50 ms at worst, under the sanitizers too); a round no hammer
// begins is said and fails.
int forkWhileWriting(int children) {
    pthread_t threads[kHammers];
    for (pthread_t& t : threads) pthread_create(&t, nullptr, hammer, nullptr);
    int hung = 0, idle = 0;
    for (int i = 0; i < children; ++i) {
        int begun = __atomic_load_n(&gBegun, __ATOMIC_RELAXED);
        pthread_mutex_lock(&gGate);
        ++gRound;
        pthread_cond_broadcast(&gRoundOpened);
        pthread_mutex_unlock(&gGate);
        double deadline = seconds() + 5;
        while (__atomic_load_n(&gBegun, __ATOMIC_RELAXED) == begun && seconds() < deadline) sched_yield();
        if (__atomic_load_n(&gBegun, __ATOMIC_RELAXED) == begun) ++idle;
        pid_t child = fork();
        if (child == 0) {
            access(kNode, F_OK);
            exchange();
            _exit(0);
        }
        deadline = seconds() + 5;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (seconds() > deadline) {
                ++hung;
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            usleep(1000);
        }
    }
    pthread_mutex_lock(&gGate);
    gStop = true;
    pthread_cond_broadcast(&gRoundOpened);
    pthread_mutex_unlock(&gGate);
    for (pthread_t& t : threads) pthread_join(t, nullptr);
    printf("children hung: %d of %d\n", hung, children);
    if (idle > 0) printf("forks with no hammer begun within 5 s: %d\n", idle);
    return hung == 0 && idle == 0 ? 0 : 1;
}

// A program started between two exchanges inherits the preload.
int startProgram() {
    exchange();
    int status = system("exec true");
    exchange();
    return status == 0 ? 0 : 1;
}

// The descriptor of the file at `path`, by /proc/self/fd; -1 when none.
int descriptorOf(const char* path) {
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr) return -1;
    DIR* dir = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        char link[300], target[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        int fd = atoi(entry->d_name);
        if (strcmp(target, real) == 0 && fd != dirfd(dir)) found = fd;
    }
    closedir(dir);
    return found;
}

// The program takes descriptors back after the trace is open (`how`:
// close-all, dup2 onto the trace's number, close_range), opens a file of
// its own and writes "app" into it, then exchanges again.
int takeDescriptors(const char* how, const char* trace, const char* own) {
    exchange();
    int traceFd = descriptorOf(trace);
    int fd = -1;
    if (strcmp(how, "close-all") == 0) {
        for (int i = 3; i < 4096; ++i) close(i);
        fd = open(own, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (strcmp(how, "dup2") == 0) {
        int made = open(own, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        fd = traceFd >= 0 ? dup2(made, traceFd) : made;
        if (fd != made) close(made);
    } else {
        close_range(3, ~0u, 0);
        fd = open(own, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    for (int i = 0; i < 3; ++i) exchange();
    if (write(fd, "app\n", 4) != 4) return 1;
    close(fd);
    printf("trace was descriptor %s\n", traceFd >= 0 ? "found" : "not found");
    return 0;
}

// Duplicates of a node descriptor are node descriptors; a node's number
// made into a pipe is the pipe's.
int duplicates() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 70001) {
        // With the right to, the hard limit too.
        rlimit wanted{70001, limit.rlim_max < 70001 ? 70001 : limit.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &wanted) != 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    int fd = open(kNode, O_RDWR);
    if (fd < 0) return 1;
    printf("version on the node: %d\n", version(fd));
    int copy = dup(fd);
    printf("version on dup: %d\n", version(copy));
    close(copy);
    copy = fcntl(fd, F_DUPFD_CLOEXEC, 100);
    printf("version on F_DUPFD_CLOEXEC: %d\n", version(copy));
    close(copy);
    copy = dup3(fd, 200, O_CLOEXEC);
    printf("version on dup3: %d\n", version(copy));
    close(copy);
    // Past 65,536 where the limits allow it, else as high as they do.
    getrlimit(RLIMIT_NOFILE, &limit);
    int high = limit.rlim_cur > 70000 ? 70000 : static_cast<int>(limit.rlim_cur) - 1;
    copy = dup2(fd, high);
    fprintf(stderr, "duplicate at descriptor %d\n", high);
    printf("version on dup2 at a high number: %d\n", copy == high ? version(copy) : -errno);
    if (copy >= 0) close(copy);
    int ends[2];
    if (pipe(ends) != 0 || write(ends[1], "abc", 3) != 3) return 1;
    dup2(ends[0], fd);
    int waiting = -1;
    errno = 0;
    int result = ioctl(fd, FIONREAD, &waiting);
    printf("FIONREAD on the pipe at the node's number: result %d errno %d bytes %d\n", result,
           result < 0 ? errno : 0, waiting);
    close(fd);
    close(ends[0]);
    close(ends[1]);
    return 0;
}

void callFromHandler(int) {
    int saved = errno;
    access(kNode, F_OK);
    errno = saved;
}

// A hub call from a SIGALRM handler every `micros`; 0 stops the timer.
void callsFromTimer(long micros) {
    if (micros != 0) {
        struct sigaction action {};
        action.sa_handler = callFromHandler;
        action.sa_flags = SA_RESTART;
        sigaction(SIGALRM, &action, nullptr);
    }
    itimerval every{{0, micros}, {0, micros}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

// Hub calls from a timer's signal handler while the thread it interrupts
// is inside hub calls of its own, for howLong seconds whatever the machine:
// nothing counts the calls. The timer asks for 50 us and delivers some
// 30,000 signals in 3 s; between them the loop still makes some 28,000
// calls on two busy cores under the sanitizers, so no handler starves it.
int signalsDuringCalls(double howLong) {
    callsFromTimer(50);
    long calls = 0;
    for (double end = seconds() + howLong; seconds() < end; ++calls) {
        access(kNode, F_OK);
        exchange();
    }
    callsFromTimer(0);
    printf("calls made: %s\n", calls > 0 ? "some" : "none");
    return 0;
}

// Everything at once: kStormThreads threads making exchanges, the main
// thread forking a child that starts a program every 5 ms, and a 1 ms timer
// whose handler makes a hub call on whichever thread it lands, the forking
// thread's fork handlers included. A lock taken there with the signals let
// through would wait on itself; the script fails a run that never ends.
constexpr int kStormThreads = 16;
int gStormRunning;  // atomic: the threads still exchanging

void* stormThread(void* exchanges) {
    for (long i = 0, n = reinterpret_cast<long>(exchanges); i < n; ++i) exchange();
    __atomic_sub_fetch(&gStormRunning, 1, __ATOMIC_RELEASE);
    return nullptr;
}

int storm(long exchanges) {
    callsFromTimer(1000);
    gStormRunning = kStormThreads;
    pthread_t threads[kStormThreads];
    for (pthread_t& t : threads) pthread_create(&t, nullptr, stormThread, reinterpret_cast<void*>(exchanges));
    int children = 0, failed = 0;
    while (__atomic_load_n(&gStormRunning, __ATOMIC_ACQUIRE) > 0) {
        pid_t child = fork();
        if (child == 0) {
            execl("/bin/true", "true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ++children;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        timespec pause{0, 5000000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    for (pthread_t& t : threads) pthread_join(t, nullptr);
    callsFromTimer(0);
    printf("children started: %s, failed: %d\n", children > 0 ? "some" : "none", failed);
    return children > 0 && failed == 0 ? 0 : 1;
}

// Exchanges while the file size limit leaves no room for a whole line,
// then more once it is lifted.
int fileSizeLimit(long bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    rlimit low = limit;
    low.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &low);
    for (int i = 0; i < 3; ++i) exchange();
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 2; ++i) exchange();
    return 0;
}

void badBlockRead(int fd, void* buffer) {
    errno = 0;
    int result = ioctl(fd, hub_request::kIrConfigGetKovish, buffer);
    printf("block read into a bad buffer: result %d errno %d\n", result, result < 0 ? errno : 0);
}

struct StackEnd {
    int fd;
    char* top;  // the end of the thread's stack mapping, an unmapped page after it
};

// On a thread of its own stack: a buffer in that stack that runs past its end.
void* readPastStackEnd(void* argument) {
    const StackEnd& end = *static_cast<const StackEnd*>(argument);
    badBlockRead(end.fd, end.top - 10);
    return nullptr;
}

// Requests whose buffer is no buffer, runs into an unmapped page, or runs
// from the calling thread's stack into one.
int badBuffers() {
    int fd = open(kNode, O_RDWR);
    if (fd < 0) return 1;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    munmap(pages + page, page);
    badBlockRead(fd, reinterpret_cast<void*>(8));
    badBlockRead(fd, pages + page - 10);
    size_t stackSize = 64 * page;
    char* stack = static_cast<char*>(mmap(nullptr, stackSize + page, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0));
    if (stack == MAP_FAILED) return 1;
    munmap(stack + stackSize, page);
    StackEnd end{fd, stack + stackSize};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, stackSize);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, readPastStackEnd, &end) != 0) return 1;
    pthread_join(thread, nullptr);
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char* mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "fork") == 0) return forkWhileWriting(argc > 2 ? atoi(argv[2]) : 200);
    if (strcmp(mode, "exec") == 0) return startProgram();
    if (strcmp(mode, "exchange") == 0) return exchange() < 0 ? 1 : 0;
    if (strcmp(mode, "descriptors") == 0 && argc > 4) return takeDescriptors(argv[2], argv[3], argv[4]);
    if (strcmp(mode, "dup") == 0) return duplicates();
    if (strcmp(mode, "signal") == 0) return signalsDuringCalls(argc > 2 ? atof(argv[2]) : 2.0);
    if (strcmp(mode, "storm") == 0) return storm(argc > 2 ? atol(argv[2]) : 2000);
    if (strcmp(mode, "fsize") == 0) return fileSizeLimit(argc > 2 ? atol(argv[2]) : 1500);
    if (strcmp(mode, "bad-buffer") == 0) return badBuffers();
    fprintf(stderr, "hostile_probe: unknown mode \"%s\"\n", mode);
    return 2;
}
