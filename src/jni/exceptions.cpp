#include "jni/exceptions.h"

#include <string.h>

void raiseException(JNIEnv* env, const char* className, const char* message) {
    jclass exceptionClass = env->FindClass(className);
    if (exceptionClass == nullptr) {
        return;  // the lookup's own error stays pending
    }
    env->ThrowNew(exceptionClass, message);
    env->DeleteLocalRef(exceptionClass);
}

void throwIOException(JNIEnv* env, int error) {
    raiseException(env, "java/io/IOException", strerror(error));
}

void throwIllegalArgument(JNIEnv* env, const char* message) {
    raiseException(env, "java/lang/IllegalArgumentException", message);
}

void throwNullPointer(JNIEnv* env, const char* message) {
    raiseException(env, "java/lang/NullPointerException", message);
}
