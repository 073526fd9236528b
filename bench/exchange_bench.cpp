// Times the library's own exchange funnel: N block reads (open, one
// 255-byte request, close), the longest trace line, on each of T threads
// at once, after one more that is not timed. Prints nanoseconds per exchange as one thread sees it. With the
// recorder preloaded in front, or the hub replaying a trace, the same loop
// shows what they cost. With "any" the answer is not checked (null devices
// standing in for the nodes refuse the request).
//
//   exchange_bench [COUNT [THREADS [any]]]
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/hub/hub_kind.h"
#include "core/irconfig/ir_block.h"

namespace {

long gCount = 20000;
bool gAnyAnswer = false;
int gFailed;

void* exchanges(void*) {
    stm401_ir_config block;
    for (long i = 0; i < gCount; ++i) {
        prepareBlockRead(&block);
        if (readBlock(HubKind::Kovish, &block) != 0 && !gAnyAnswer) {
            __atomic_store_n(&gFailed, 1, __ATOMIC_RELAXED);
            break;
        }
    }
    return nullptr;
}

// The whole number `text` spells if it lies in [1, most]; else 0.
long countArgument(const char* text, long most) {
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    bool whole = end != text && *end == '\0' && errno == 0;
    return whole && value >= 1 && value <= most ? value : 0;
}

constexpr long kMostThreads = 256;

}  // namespace

int main(int argc, char** argv) {
    gCount = argc > 1 ? countArgument(argv[1], LONG_MAX) : 20000;
    long threads = argc > 2 ? countArgument(argv[2], kMostThreads) : 1;
    if (gCount == 0 || threads == 0) {
        fprintf(stderr, "exchange_bench [COUNT [THREADS [any]]]: COUNT is a whole number from 1, "
                        "THREADS one from 1 to %ld\n", kMostThreads);
        return 2;
    }
    gAnyAnswer = argc > 3 && strcmp(argv[3], "any") == 0;
    pthread_t running[kMostThreads];
    // One exchange before the clock starts: the first node event is what
    // opens a recorded trace and reads a replayed one.
    stm401_ir_config block;
    prepareBlockRead(&block);
    if (readBlock(HubKind::Kovish, &block) != 0 && !gAnyAnswer) {
        fprintf(stderr, "an exchange failed\n");
        return 1;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int t = 0; t < threads; ++t) pthread_create(&running[t], nullptr, exchanges, nullptr);
    for (int t = 0; t < threads; ++t) pthread_join(running[t], nullptr);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (gFailed) {
        fprintf(stderr, "an exchange failed\n");
        return 1;
    }
    double nanos = double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
    printf("%.0f\n", nanos / double(gCount));
    return 0;
}
