/*
 * Runs one request on a device node and turns a nonzero error into a pending IOException,
 * returning the error as well. Callers can therefore stop on nonzero without throwing again. Only
 * hubDeviceCall depends on the hub kind.
 */
#include "hub/hub.h"
#include "core/hub/request_codes.h"
#include "jni/exceptions.h"

namespace {
int deviceCall(JNIEnv* env, const char* node, uint32_t request, void* argument) {
    int error = deviceRequest(node, request, argument);
    if (error != 0) {
        throwIOException(env, error);
    }
    return error;
}
}  // namespace

int hubDeviceCall(JNIEnv* env, HubKind hubKind, uint32_t request, void* argument) {
    return deviceCall(env, detectedHubNode(hubKind), request, argument);
}

int kovishPassthrough(JNIEnv* env, uint8_t* frame) {
    return deviceCall(env, kKovishNode, hub_request::kRegWrite, frame);
}

int stml0xxPassthrough(JNIEnv* env, uint8_t* frame) {
    return deviceCall(env, kStml0xxNode, hub_request::kRegWrite, frame);
}
