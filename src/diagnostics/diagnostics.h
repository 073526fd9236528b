// LED analytics and state information, read from hub registers into new
// Java objects.
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

constexpr size_t kLedAnalyticsFieldCount = 12;
constexpr size_t kStateInformationFieldCount = 6;
constexpr uint8_t kLedAnalyticsLength = 24;
constexpr uint8_t kStateInformationLength = 21;

// Replies, decoded from byte 0 of the frame.
void decodeLedAnalytics(const uint8_t* reply, jint (&fields)[kLedAnalyticsFieldCount]);
void decodeStateInformation(const uint8_t* reply, jint (&fields)[kStateInformationFieldCount]);

// Fills both field caches during the load: 0, or -1 when a result class or one
// of its fields is missing (the lookup's error is then pending).
int initDiagnosticsClassInfo(JNIEnv* env);

// Natives on SensorHub.
jobject nativeGetLedAnalytics(JNIEnv* env, jclass);
jobject nativeGetStateInformation(JNIEnv* env, jclass);
