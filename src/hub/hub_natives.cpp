/*
 * Asks the drivers for a version, with two different ways to fail. nativeGetVersion queries the
 * detected hub and throws when no version was answered; nativeGetSHVersion queries the stml0xx
 * node and throws nothing.
 */
#include <errno.h>

#include "hub/hub.h"
#include "core/hub/request_codes.h"
#include "jni/exceptions.h"

namespace {
constexpr char kBootloaderMessage[] =
    "Can not query firmware version while the SensorHub is in bootloader mode";
}  // namespace

jint nativeGetVersion(JNIEnv* env, jclass) {
    uint8_t word[hub_request::kVersionWordSize] = {};
    HubExchange exchange =
        hubExchange(detectedHubNode(detectHubKind()), hub_request::kGetVersion, word);
    if (versionAnswered(exchange)) {
        return exchange.result;
    }
    if (exchange.error == EFAULT) {
        raiseException(env, "java/io/IOException", kBootloaderMessage);
    } else {
        // An error of 0 would give the exception a success text, so EIO replaces it.
        throwIOException(env, exchange.error != 0 ? exchange.error : EIO);
    }
    return -1;
}

jint nativeGetSHVersion(JNIEnv*, jclass) {
    uint8_t word[hub_request::kVersionWordSize] = {};
    HubExchange exchange = hubExchange(kStml0xxNode, hub_request::kGetVersion, word);
    // 0 means the node did not open.
    return exchange.opened ? exchange.result : 0;
}
