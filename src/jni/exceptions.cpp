#include "jni/exceptions.h"

#include <stdio.h>
#include <string.h>

namespace {

// ThrowNew with a class that is not a Throwable is undefined (CheckJNI
// aborts the VM); the application's own exception class may be anything.
bool isThrowable(JNIEnv* env, jclass cls) {
    jclass throwable = env->FindClass("java/lang/Throwable");
    if (throwable == nullptr) {
        return false;
    }
    bool result = env->IsAssignableFrom(cls, throwable) == JNI_TRUE;
    env->DeleteLocalRef(throwable);
    return result;
}

}  // namespace

void raiseException(JNIEnv* env, const char* className, const char* message) {
    jclass exceptionClass = env->FindClass(className);
    if (exceptionClass == nullptr) {
        return;  // the lookup's own error stays pending
    }
    if (isThrowable(env, exceptionClass)) {
        env->ThrowNew(exceptionClass, message);
    } else if (!env->ExceptionCheck()) {
        jclass error = env->FindClass("java/lang/IncompatibleClassChangeError");
        if (error != nullptr) {
            char text[256];
            snprintf(text, sizeof(text), "%s is not a Throwable: %s", className, message);
            env->ThrowNew(error, text);
            env->DeleteLocalRef(error);
        }
    }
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
