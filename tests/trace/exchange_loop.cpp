// A program that asks the hub one thing many times: opens /dev/kovish and
// reads its version COUNT times. For replay at length and for a process
// started through a wrapper.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/hub/request_codes.h"

int main(int argc, char** argv) {
    long count = argc > 1 ? strtol(argv[1], nullptr, 10) : 1;
    int fd = open("/dev/kovish", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        perror("open /dev/kovish");
        return 1;
    }
    int last = -1;
    for (long i = 0; i < count; ++i) {
        unsigned char word[4] = {};
        last = ioctl(fd, hub_request::kGetVersion, word);
    }
    close(fd);
    printf("version %d\n", last);
    return 0;
}
