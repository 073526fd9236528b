// Times the library's own exchange funnel: N block reads (open, one
// 255-byte request, close), the longest trace line, on each of T threads
// at once, after one more that is not timed. Prints nanoseconds per exchange as one thread sees it. With the
// recorder preloaded in front, or the hub replaying a trace, the same loop
// shows what they cost. With "any" the answer is not checked (null devices
// standing in for the nodes refuse the request).
//
//   exchange_bench [COUNT [THREADS [any]]]
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "core/hub/nodes.h"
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

}  // namespace

int main(int argc, char** argv) {
    gCount = argc > 1 ? atol(argv[1]) : 20000;
    int threads = argc > 2 ? atoi(argv[2]) : 1;
    gAnyAnswer = argc > 3 && strcmp(argv[3], "any") == 0;
    if (threads < 1 || threads > 256) threads = 1;
    pthread_t running[256];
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
