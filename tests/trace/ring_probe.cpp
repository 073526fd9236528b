// Exchanges for the flight recorder: a run of requests that succeed, then
// one failure the simulated hub injects, then more that succeed.
//
//   ring_probe BEFORE AFTER [errno|result|open|none]...
// Each failure kind after the first repeats the run: BEFORE, the failure, AFTER.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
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

}  // namespace

int main(int argc, char** argv) {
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
    return 0;
}
