// The load hook and the five native method tables. The tables are split by
// the registration groups that load them, not by the Java class they serve.
#include <stdio.h>
#include <stdlib.h>

#include "diagnostics/diagnostics.h"
#include "gestures/gestures.h"
#include "hub/hub.h"
#include "irconfig/ir_config.h"
#include "jni/exports.h"
#include "jni/native_method.h"
#include "tuning/tuning.h"

namespace {

constexpr char kSensorHubClass[] = "com/velloran/ambrix/ir/SensorHub";
constexpr char kTuning6Class[] = "com/velloran/ambrix/ir/tuning/Tuning6";
constexpr char kTuning7Class[] = "com/velloran/ambrix/ir/tuning/Tuning7";

const JNINativeMethod kIrGesturesMethods[] = {
    NATIVE_METHOD(nativeGetIRConfigVersion, "()I"),
    NATIVE_METHOD(nativeGetVersion, "()I"),
    NATIVE_METHOD(nativeGetStateInformation,
                  "()Lcom/velloran/ambrix/ir/SensorHub$StateInformation;"),
    NATIVE_METHOD(nativeGetLedAnalytics, "()Lcom/velloran/ambrix/ir/SensorHub$LedAnalytics;"),
    NATIVE_METHOD(nativeSetIRDisabled, "(Z)Z"),
    NATIVE_METHOD(nativeSetAlternateConfig, "()Z"),
};

const JNINativeMethod kTuning6Methods[] = {
    NATIVE_METHOD(nativeSetIRTuning6,
                  "(Lcom/velloran/ambrix/ir/tuning/Tuning6$IRTuningParameters;)Z"),
};

const JNINativeMethod kTuning7Methods[] = {
    NATIVE_METHOD(nativeSetIRTuning7,
                  "(Lcom/velloran/ambrix/ir/tuning/Tuning7$IRTuningParameters;)Z"),
};

const JNINativeMethod kStml0xxMethods[] = {
    NATIVE_METHOD(nativeSetQCConfig, "([S)Z"),
    NATIVE_METHOD(nativeSetChopConfig, "([S)Z"),
    NATIVE_METHOD(nativeGetSHVersion, "()I"),
    NATIVE_METHOD(nativeSetQCConfigWithNewVars, "([S)Z"),
};

const JNINativeMethod kL4Methods[] = {
    NATIVE_METHOD(nativeSetChopL4Config, "([S)Z"),
    NATIVE_METHOD(nativeSetLiftL4Config, "([S)Z"),
};

template <size_t N>
int registerTable(JNIEnv* env, const char* className, const JNINativeMethod (&methods)[N]) {
    return jniRegisterNativeMethods(env, className, methods, static_cast<int>(N));
}

// FatalError ends the VM; the failed lookup's error is cleared first so that
// it is not mistaken for an exception left unchecked. No jni.h declares
// FatalError as never returning, so abort() stands behind it.
[[noreturn]] void fatal(JNIEnv* env, const char* format, const char* className) {
    char message[256];
    snprintf(message, sizeof(message), format, className);
    env->ExceptionClear();
    env->FatalError(message);
    abort();
}

}  // namespace

int jniRegisterNativeMethods(JNIEnv* env, const char* className, const JNINativeMethod* methods,
                             int count) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) {
        fatal(env, "Native registration unable to find class '%s'; aborting...", className);
    }
    if (env->RegisterNatives(cls, methods, count) < 0) {
        fatal(env, "RegisterNatives failed for '%s'; aborting...", className);
    }
    env->DeleteLocalRef(cls);
    return 0;
}

int tuningRegisterNativeMethods6(JNIEnv* env) {
    return registerTable(env, kTuning6Class, kTuning6Methods);
}

int tuningRegisterNativeMethods7(JNIEnv* env) {
    return registerTable(env, kTuning7Class, kTuning7Methods);
}

int tuningRegisterNativeMethods(JNIEnv* env) {
    tuningRegisterNativeMethods6(env);
    return tuningRegisterNativeMethods7(env);
}

int irGesturesRegisterNativeMethods(JNIEnv* env) {
    // Every cache is filled before any method that reads it is registered.
    if (initDiagnosticsClassInfo(env) != 0 || initTuningClassInfo(env) != 0) {
        return -1;
    }
    registerTable(env, kSensorHubClass, kIrGesturesMethods);
    tuningRegisterNativeMethods(env);
    return 0;
}

int stml0xxRegisterNativeMethods(JNIEnv* env) {
    return registerTable(env, kSensorHubClass, kStml0xxMethods);
}

int l4RegisterNativeMethods(JNIEnv* env) {
    return registerTable(env, kSensorHubClass, kL4Methods);
}

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        return JNI_ERR;
    }
    if (irGesturesRegisterNativeMethods(env) != 0) {
        // A class or member lookup failed; its error must not stay pending
        // while the other groups make their JNI calls.
        env->ExceptionClear();
    }
    stml0xxRegisterNativeMethods(env);
    l4RegisterNativeMethods(env);
    return JNI_VERSION_1_6;
}
