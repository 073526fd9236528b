// Sensor hub access: detection, the one exchange funnel, and the device calls
// that turn a failed exchange into a pending java/io/IOException.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "jni/exports.h"  // getSensorhubVersion

constexpr const char kStm401Node[] = "/dev/stm401";
constexpr const char kKovishNode[] = "/dev/kovish";
constexpr const char kStml0xxNode[] = "/dev/stml0xx";

// The node of the detected hub: /dev/stm401 for HubKind 1, /dev/kovish for
// any other kind, 0 (nothing found) included.
const char* detectedHubNode(int hubKind);

// What one open-request-close exchange produced. `error` is the errno the
// failing step left, 0 when none.
struct HubExchange {
    bool opened;
    int result;
    int error;
};

// Opens `node` read-write, issues one request, closes the node. No JNI.
HubExchange hubExchange(const char* node, uint32_t request, void* argument);

// The device-call rule: 0 when the node opened and the request returned
// exactly 0, otherwise the error number to report (never 0).
int deviceCallError(const HubExchange& exchange);

// Device calls: 0 on success, otherwise the error number with a
// java/io/IOException pending.
int hubDeviceCall(JNIEnv* env, uint32_t request, void* argument);
int kovishPassthrough(JNIEnv* env, uint8_t* frame);
int stml0xxPassthrough(JNIEnv* env, uint8_t* frame);

// Natives on SensorHub.
jint nativeGetVersion(JNIEnv* env, jclass);
jint nativeGetSHVersion(JNIEnv* env, jclass);
