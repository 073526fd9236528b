// Turning failures into pending Java exceptions. Every layer may use these.
#pragma once

#include <jni.h>

#include "jni/exports.h"

// java/io/IOException carrying the system's text for `error`.
void throwIOException(JNIEnv* env, int error);
void throwIllegalArgument(JNIEnv* env, const char* message);
void throwNullPointer(JNIEnv* env, const char* message);
