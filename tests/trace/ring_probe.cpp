// Exchanges for the flight recorder: a run of requests that succeed, then
// one failure the simulated hub injects, then more that succeed; then the
// process ends as it is told.
//
//   ring_probe BEFORE AFTER [errno|result|open|none]... [--own-handler] [--end HOW]
// Each failure kind after the first repeats the run: BEFORE, the failure,
// AFTER. HOW: return (the default), exit (status 3), _exit (status 4),
// abort, sigkill, sigsegv, sigbus, or pause (until a signal ends it, after
// "paused" on standard output). --own-handler: a SIGSEGV handler of the
// program's own, which says "own handler ran" and lets the default action
// follow.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/hub/request_codes.h"
#include "simulated_hub.h"

namespace {

int gNode = -1;

// An analytics read and a version query: results 0 and the version, no failure.
void succeed(int count) {
    for (int i = 0; i < count; ++i) {
        uint8_t frame[24] = {0, 0x50, 0, 24};
        if (ioctl(gNode, hub_request::kRegReadKovish, frame) != 0) {
            perror("ring_probe: analytics read");
            exit(1);
        }
    }
}

void fail(const char* kind) {
    uint8_t word[4] = {};
    if (strcmp(kind, "errno") == 0) {
        ambrix_sim_fail_request(AMBRIX_SIM_KOVISH, 0, EBUSY);
        if (ioctl(gNode, hub_request::kGetVersion, word) != -1) exit(1);
        ambrix_sim_fail_request(AMBRIX_SIM_KOVISH, 0, 0);
    } else if (strcmp(kind, "result") == 0) {
        ambrix_sim_set_result(AMBRIX_SIM_KOVISH, hub_request::kRegReadKovish, 3);
        uint8_t frame[24] = {0, 0x50, 0, 24};
        if (ioctl(gNode, hub_request::kRegReadKovish, frame) != 3) exit(1);
        ambrix_sim_clear_result(AMBRIX_SIM_KOVISH, hub_request::kRegReadKovish);
    } else if (strcmp(kind, "open") == 0) {
        ambrix_sim_fail_open(AMBRIX_SIM_KOVISH, EACCES);
        if (open("/dev/kovish", O_RDWR) != -1) exit(1);
        ambrix_sim_fail_open(AMBRIX_SIM_KOVISH, 0);
    } else if (strcmp(kind, "none") != 0) {
        fprintf(stderr, "ring_probe: no failure named %s\n", kind);
        exit(2);
    }
}

void ownHandler(int) {
    static const char kSaid[] = "own handler ran\n";
    ssize_t ignored = write(2, kSaid, sizeof kSaid - 1);
    (void)ignored;
    signal(SIGSEGV, SIG_DFL);
}

// A store to a page that may not be touched, and a read past the end of a mapped file.
void segfault() {
    void* barred = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (barred == MAP_FAILED) abort();
    *static_cast<volatile int*>(barred) = 1;
}

void busError() {
    FILE* empty = tmpfile();
    if (empty == nullptr) abort();
    void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(empty), 0);
    if (mapped == MAP_FAILED) abort();
    (void)*static_cast<volatile char*>(mapped);
}

int end(const char* how) {
    if (strcmp(how, "exit") == 0) exit(3);
    if (strcmp(how, "_exit") == 0) _exit(4);
    if (strcmp(how, "abort") == 0) abort();
    if (strcmp(how, "sigkill") == 0) raise(SIGKILL);
    if (strcmp(how, "sigsegv") == 0) segfault();
    if (strcmp(how, "sigbus") == 0) busError();
    if (strcmp(how, "pause") == 0) {
        printf("paused\n");
        fflush(stdout);
        for (;;) pause();
    }
    if (strcmp(how, "return") == 0) return 0;
    fprintf(stderr, "ring_probe: no end named %s\n", how);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* how = "return";
    while (argc > 3 && (strcmp(argv[argc - 2], "--end") == 0 || strcmp(argv[argc - 1], "--own-handler") == 0)) {
        if (strcmp(argv[argc - 1], "--own-handler") == 0) {
            signal(SIGSEGV, ownHandler);
            argc -= 1;
        } else {
            how = argv[argc - 1];
            argc -= 2;
        }
    }
    if (argc < 3) return 2;
    int before = atoi(argv[1]);
    int after = atoi(argv[2]);
    ambrix_sim_reset();
    // Detection: the node that is not there is no failure.
    if (access("/dev/stm401", F_OK) == 0) return 1;
    gNode = open("/dev/kovish", O_RDWR | O_CLOEXEC);
    if (gNode < 0) return 1;
    uint8_t word[4] = {};
    if (ioctl(gNode, hub_request::kGetVersion, word) <= 0) return 1;
    for (int i = 3; i < argc; ++i) {
        succeed(before);
        fail(argv[i]);
        succeed(after);
    }
    close(gNode);
    return end(how);
}
