/*
 * Resolves the Java field IDs of both tuning versions into two global caches, so that uploads read
 * parameter objects without looking fields up by name. Each version's entry point hands its class
 * names and its cache to one shared filler, which walks the common member lists. The first failure
 * ends the work with -1 and can leave a cache partly filled, so the result must be checked before
 * an upload uses the IDs.
 */
#include "tuning/tuning.h"

TuningClassInfo gTuningClassInfo6;
TuningClassInfo gTuningClassInfo7;

namespace {

struct TuningClassNames {
    const char* ledClass;
    const char* parametersClass;
    // The LED class name again, wrapped in L and ; as a field descriptor. GetFieldID needs the
    // exact declared type, so both strings must change together.
    const char* channelSignature;
};

constexpr TuningClassNames kTuning6Names = {
    "com/velloran/ambrix/ir/tuning/Tuning6$IRLEDTuningParameters",
    "com/velloran/ambrix/ir/tuning/Tuning6$IRTuningParameters",
    "Lcom/velloran/ambrix/ir/tuning/Tuning6$IRLEDTuningParameters;",
};
constexpr TuningClassNames kTuning7Names = {
    "com/velloran/ambrix/ir/tuning/Tuning7$IRLEDTuningParameters",
    "com/velloran/ambrix/ir/tuning/Tuning7$IRTuningParameters",
    "Lcom/velloran/ambrix/ir/tuning/Tuning7$IRLEDTuningParameters;",
};

// A member that is missing, or declared with another type, fails its version
// like a missing class: a null ID must never reach an upload. The lookup's
// error stays pending for the load hook.
bool lookUp(JNIEnv* env, jclass cls, const char* name, const char* signature, jfieldID* id) {
    *id = env->GetFieldID(cls, name, signature);
    return *id != nullptr;
}

int fillTuningClassInfo(JNIEnv* env, const TuningClassNames& names, TuningClassInfo* info) {
    jclass ledClass = env->FindClass(names.ledClass);
    if (ledClass == nullptr) {
        return -1;
    }
    bool complete = true;
    // Testing `complete` stops the loop at the first failure: JNI allows no further lookup while
    // an exception is pending.
    for (size_t m = 0; m < kLedMemberCount && complete; ++m) {
        complete = lookUp(env, ledClass, kLedMembers[m].javaName, "I", &info->ledMember[m]);
    }
    // Reached on failure too, since DeleteLocalRef is permitted with an exception pending.
    env->DeleteLocalRef(ledClass);
    if (!complete) {
        return -1;
    }

    jclass parametersClass = env->FindClass(names.parametersClass);
    if (parametersClass == nullptr) {
        return -1;
    }
    for (size_t c = 0; c < kChannelCount && complete; ++c) {
        complete = lookUp(env, parametersClass, kChannelMembers[c], names.channelSignature,
                          &info->channel[c]);
    }
    for (size_t g = 0; g < kGlobalMemberCount && complete; ++g) {
        complete = lookUp(env, parametersClass, kGlobalMembers[g].javaName, "I",
                          &info->globalMember[g]);
    }
    env->DeleteLocalRef(parametersClass);
    return complete ? 0 : -1;
}

}  // namespace

int initTuningClassInfo6(JNIEnv* env) {
    return fillTuningClassInfo(env, kTuning6Names, &gTuningClassInfo6);
}

int initTuningClassInfo7(JNIEnv* env) {
    return fillTuningClassInfo(env, kTuning7Names, &gTuningClassInfo7);
}

int initTuningClassInfo(JNIEnv* env) {
    int result = initTuningClassInfo6(env);
    // Returning here keeps version 7's lookups from running with version 6's exception pending.
    if (result != 0) {
        return result;
    }
    return initTuningClassInfo7(env);
}
