// The tuning parameter classes' field caches and the two uploads.
#pragma once

#include <jni.h>

#include "jni/exports.h"  // initTuningClassInfo*
#include "core/tuning/tuning_layout.h"

// Field IDs of one tuning version, filled once at load, then only read.
struct TuningClassInfo {
    jfieldID ledMember[kLedMemberCount];
    jfieldID channel[kChannelCount];
    jfieldID globalMember[kGlobalMemberCount];
};

extern TuningClassInfo gTuningClassInfo6;
extern TuningClassInfo gTuningClassInfo7;

// Natives on Tuning6 and Tuning7.
jboolean nativeSetIRTuning6(JNIEnv* env, jclass, jobject parameters);
jboolean nativeSetIRTuning7(JNIEnv* env, jclass, jobject parameters);
