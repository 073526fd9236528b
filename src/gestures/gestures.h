// Gesture configuration arrays written to hub registers.
#pragma once

#include <jni.h>

// Natives on SensorHub.
jboolean nativeSetLiftL4Config(JNIEnv* env, jclass, jshortArray values);
jboolean nativeSetChopL4Config(JNIEnv* env, jclass, jshortArray values);
jboolean nativeSetQCConfigWithNewVars(JNIEnv* env, jclass, jshortArray values);
jboolean nativeSetQCConfig(JNIEnv* env, jclass, jshortArray values);
jboolean nativeSetChopConfig(JNIEnv* env, jclass, jshortArray values);
