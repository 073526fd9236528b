#include "core/hub/exchange.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

HubExchange hubExchange(const char* node, uint32_t request, void* argument) {
    HubExchange exchange = {false, -1, 0};
    // Cleared first so that no stale value, such as detection's ENOENT, can
    // be reported as this exchange's reason.
    errno = 0;
    // Close-on-exec: a child forked by another thread meanwhile must not
    // inherit a read-write descriptor to the driver. The flag never reaches it.
    int fd = open(node, O_RDWR | O_CLOEXEC);
    if (fd == -1) {
        exchange.error = errno;
    } else {
        errno = 0;
        exchange.opened = true;
        exchange.result = ioctl(fd, request, argument);
        exchange.error = errno;
        close(fd);
    }
    return exchange;
}

int deviceCallError(const HubExchange& exchange) {
    if (exchange.opened && exchange.result == 0) {
        return 0;
    }
    // Only a plain -1 carries a reason; any other result, or a failure that
    // left errno at 0, has none, and 0 would read as success to every caller.
    if (exchange.result == -1 && exchange.error != 0) {
        return exchange.error;
    }
    return EIO;
}
