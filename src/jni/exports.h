// The names the library exports: the load hook and the interfaces between
// its parts. Everything else is hidden.
#pragma once

#include <jni.h>

#include "core/hub/hub_kind.h"  // getSensorhubVersion
#include "core/visibility.h"

// A forward declaration is enough for the pointers below and keeps the block's layout out of this
// header.
struct stm401_ir_config;

// These functions have C++ linkage, so parameter types are part of the exported symbol: changing
// one breaks anything linked to the old name.
AMBRIX_EXPORT int jniRegisterNativeMethods(JNIEnv* env, const char* className,
                                           const JNINativeMethod* methods, int count);
// If className cannot be found, the lookup's error stays pending; a class that is no Throwable
// raises IncompatibleClassChangeError instead.
AMBRIX_EXPORT void raiseException(JNIEnv* env, const char* className, const char* message);

AMBRIX_EXPORT int irGesturesRegisterNativeMethods(JNIEnv* env);
AMBRIX_EXPORT int stml0xxRegisterNativeMethods(JNIEnv* env);
AMBRIX_EXPORT int l4RegisterNativeMethods(JNIEnv* env);
AMBRIX_EXPORT int tuningRegisterNativeMethods(JNIEnv* env);
AMBRIX_EXPORT int tuningRegisterNativeMethods6(JNIEnv* env);
AMBRIX_EXPORT int tuningRegisterNativeMethods7(JNIEnv* env);

AMBRIX_EXPORT int initTuningClassInfo(JNIEnv* env);
AMBRIX_EXPORT int initTuningClassInfo6(JNIEnv* env);
AMBRIX_EXPORT int initTuningClassInfo7(JNIEnv* env);

// config must point to a whole 255-byte block.
AMBRIX_EXPORT int readIRConfig(JNIEnv* env, stm401_ir_config* config, unsigned char skipVersionTest);
AMBRIX_EXPORT int writeIRConfig(JNIEnv* env, stm401_ir_config* config);
