// LED analytics and state information, read from hub registers into new
// Java objects.
#pragma once

#include <jni.h>

#include "core/diagnostics/replies.h"

// Fills both field caches during the load: 0, or -1 when a result class or one
// of its fields is missing (the lookup's error is then pending).
int initDiagnosticsClassInfo(JNIEnv* env);

// Natives on SensorHub.
jobject nativeGetLedAnalytics(JNIEnv* env, jclass);
jobject nativeGetStateInformation(JNIEnv* env, jclass);
