// The device calls, which turn a failed exchange into a pending
// java/io/IOException, and the version natives.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "core/hub/exchange.h"
#include "core/hub/hub_kind.h"

// Device calls: 0 on success, otherwise the error number with a
// java/io/IOException pending. hubDeviceCall goes to the hub of `hubKind`,
// which the calling native took once for the whole call.
int hubDeviceCall(JNIEnv* env, HubKind hubKind, uint32_t request, void* argument);
int kovishPassthrough(JNIEnv* env, uint8_t* frame);
int stml0xxPassthrough(JNIEnv* env, uint8_t* frame);

// Natives on SensorHub.
jint nativeGetVersion(JNIEnv* env, jclass);
jint nativeGetSHVersion(JNIEnv* env, jclass);
