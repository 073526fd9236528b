// Exchanges with the simulated hub, printed as the caller sees them: the
// result, errno and buffer of each call. Run with and without the recorder
// in front, the output must not differ.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/hub/request_codes.h"
#include "simulated_hub.h"

namespace {

void show(const char* what, int result, int error, const uint8_t* buffer, size_t length) {
    // errno has meaning only after a result of -1. Any other result, even an unusual one, prints
    // errno 0, so a stale value can't make two runs differ.
    printf("%s: result %d errno %d", what, result, result == -1 ? error : 0);
    for (size_t i = 0; i < length; ++i) printf("%s%02x", i == 0 ? " buffer " : "", buffer[i]);
    printf("\n");
}

// Makes one request on a freshly opened descriptor. A failed open is shown without a buffer and
// ends the exchange, with nothing to close.
void exchange(const char* what, const char* node, int flags, unsigned long code, uint8_t* buffer, size_t length) {
    errno = 0;
    int fd = open(node, flags);
    if (fd < 0) {
        show(what, fd, errno, nullptr, 0);
        return;
    }
    errno = 0;
    int result = ioctl(fd, code, buffer);
    // Comes before the listing and the close, which could change errno. The buffer is printed
    // after a failed request too, so an unexpected write to it shows.
    show(what, result, errno, buffer, length);
    // Must run while the descriptor is still open: the flags listed reveal whether anything
    // between caller and driver altered them.
    struct ambrix_sim_descriptor open_now[4];
    int count = ambrix_sim_list_descriptors(open_now, 4);
    for (int i = 0; i < count; ++i) printf("  driver saw flags %#x\n", static_cast<unsigned>(open_now[i].flags));
    close(fd);
}

}  // namespace

int main() {
    ambrix_sim_reset();
    errno = 0;
    show("access /dev/stm401", access("/dev/stm401", F_OK), errno, nullptr, 0);
    show("access /dev/kovish", access("/dev/kovish", R_OK | W_OK), errno, nullptr, 0);
    // Only the first byte is 0xff; the other 254 start at zero.
    uint8_t block[255] = {0xff};
    exchange("block read", "/dev/kovish", O_RDWR | O_CLOEXEC, hub_request::kIrConfigGetKovish, block, sizeof block);
    uint8_t frame[30] = {0, 0x31, 0, 25, 0, 1, 0, 2};
    exchange("lift write", "/dev/kovish", O_RDWR | O_NONBLOCK, hub_request::kRegWrite, frame, sizeof frame);
    uint8_t read[24] = {0, 0x50, 0, 24};
    exchange("analytics read", "/dev/kovish", O_RDWR, hub_request::kRegReadKovish, read, sizeof read);
    // Shared by the later version calls and not cleared between them, so each starts with the
    // bytes the previous one left.
    uint8_t word[4] = {};
    exchange("version, code of another node", "/dev/kovish", O_RDWR, hub_request::kRegReadStm401, word, sizeof word);
    exchange("version, no buffer", "/dev/stml0xx", O_RDONLY, hub_request::kGetVersion, nullptr, 0);
    ambrix_sim_set_result(AMBRIX_SIM_KOVISH, 0, 3);
    exchange("odd result", "/dev/kovish", O_RDWR, hub_request::kGetVersion, word, sizeof word);
    ambrix_sim_fail_request(AMBRIX_SIM_KOVISH, 0, EBUSY);
    exchange("failed request", "/dev/kovish", O_RDWR, hub_request::kGetVersion, word, sizeof word);
    // Set up just before the open it is to affect; that exchange then never reaches its request.
    ambrix_sim_fail_open(AMBRIX_SIM_STML0XX, EACCES);
    exchange("failed open", "/dev/stml0xx", O_RDWR, hub_request::kGetVersion, word, sizeof word);
    exchange("absent node", "/dev/stm401", O_RDWR, hub_request::kGetVersion, word, sizeof word);
    // Every successful open above is paired with a close, so a count other than 0 means a
    // descriptor leaked.
    printf("descriptors left open: %d\n", ambrix_sim_open_descriptors());
    return 0;
}
