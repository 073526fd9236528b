#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "hub/hub.h"
#include "hub/request_codes.h"
#include "jni/exceptions.h"

HubExchange hubExchange(const char* node, uint32_t request, void* argument) {
    // Cleared first so that no stale value, such as detection's ENOENT, can
    // be reported as this exchange's reason.
    errno = 0;
    int fd = open(node, O_RDWR);
    if (fd == -1) {
        return {false, -1, errno};
    }
    errno = 0;
    int result = ioctl(fd, request, argument);
    int error = errno;
    close(fd);
    return {true, result, error};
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

namespace {
int deviceCall(JNIEnv* env, const char* node, uint32_t request, void* argument) {
    int error = deviceCallError(hubExchange(node, request, argument));
    if (error != 0) {
        throwIOException(env, error);
    }
    return error;
}
}  // namespace

int hubDeviceCall(JNIEnv* env, uint32_t request, void* argument) {
    return deviceCall(env, detectedHubNode(getSensorhubVersion()), request, argument);
}

int kovishPassthrough(JNIEnv* env, uint8_t* frame) {
    return deviceCall(env, kKovishNode, hub_request::kRegWrite, frame);
}

int stml0xxPassthrough(JNIEnv* env, uint8_t* frame) {
    return deviceCall(env, kStml0xxNode, hub_request::kRegWrite, frame);
}
