// Times the library's own exchange funnel against the simulated hub: N
// block reads (open, one 255-byte request, close), the longest trace line.
// Prints nanoseconds per exchange. With the recorder preloaded in front,
// or the hub replaying a trace, the same loop shows what they cost.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "hub/nodes.h"
#include "irconfig/ir_block.h"

int main(int argc, char** argv) {
    long count = argc > 1 ? atol(argv[1]) : 20000;
    stm401_ir_config block;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long i = 0; i < count; ++i) {
        prepareBlockRead(&block);
        if (readBlock(2, &block) != 0) {
            fprintf(stderr, "exchange %ld failed\n", i);
            return 1;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double nanos = double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
    printf("%.0f\n", nanos / double(count));
    return 0;
}
