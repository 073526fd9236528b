/*
 * Uploads Java tuning parameters by reading the hub's current block, replacing the tuning values
 * in it and writing it back. The natives choose version, field cache and layout, and one shared
 * routine does the rest. Bytes that no value covers go back as they were read. The field caches
 * must be filled before either native runs.
 */
#include <stdio.h>

#include "jni/exceptions.h"
#include "tuning/tuning.h"

namespace {

constexpr unsigned char kTestVersion = 0;

// Reads the 115 values in the order of the member lists. False with a
// NullPointerException pending when a channel object is missing.
bool gatherValues(JNIEnv* env, jobject parameters, const TuningClassInfo& info,
                  int32_t (&values)[kTuningValueCount]) {
    for (size_t c = 0; c < kChannelCount; ++c) {
        jobject channel = env->GetObjectField(parameters, info.channel[c]);
        if (channel == nullptr) {
            char message[40];
            snprintf(message, sizeof(message), "%s is null", kChannelMembers[c]);
            throwNullPointer(env, message);
            return false;
        }
        for (size_t m = 0; m < kLedMemberCount; ++m) {
            values[channelValueIndex(c, m)] = env->GetIntField(channel, info.ledMember[m]);
        }
        // Keeps at most one channel reference alive, however many channels the loop visits.
        env->DeleteLocalRef(channel);
    }
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        values[globalValueIndex(g)] = env->GetIntField(parameters, info.globalMember[g]);
    }
    return true;
}

jboolean uploadTuning(JNIEnv* env, jobject parameters, int version, const TuningClassInfo& info,
                      TuningLayout layout) {
    if (parameters == nullptr) {
        throwNullPointer(env, "IRTuningParameters is null");
        return JNI_FALSE;
    }
    // Held until return, so the read, the change and the write form one step for other holders of
    // this lock.
    BlockUpdateLock lock;
    stm401_ir_config config;
    if (readIRConfig(env, &config, kTestVersion) != 0) {
        return JNI_FALSE;
    }
    // Refuses before any Java field is read or anything is written. Version 7 parameters on a
    // version 6 block give "found version: 6, expected : 7".
    if (config.config_version != version) {
        char message[40];
        snprintf(message, sizeof(message), "found version: %d, expected : %d",
                 config.config_version, version);
        raiseException(env, "com/velloran/ambrix/ir/tuning/Tuning$VersionNotFoundException",
                       message);
        return JNI_FALSE;
    }
    int32_t values[kTuningValueCount];
    // On a null channel the array is only partly set, so nothing may be placed or written from it.
    if (!gatherValues(env, parameters, info, values)) {
        return JNI_FALSE;
    }
    placeTuningValues(&config, values, layout);
    return writeIRConfig(env, &config) == 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

jboolean nativeSetIRTuning6(JNIEnv* env, jclass, jobject parameters) {
    return uploadTuning(env, parameters, 6, gTuningClassInfo6, TuningLayout::Packed);
}

jboolean nativeSetIRTuning7(JNIEnv* env, jclass, jobject parameters) {
    // Version 7 is packed only when the hub version is 1; any other result selects the aligned
    // layout. Version 6 is packed on every hub.
    TuningLayout layout =
        getSensorhubVersion() == 1 ? TuningLayout::Packed : TuningLayout::Aligned;
    return uploadTuning(env, parameters, 7, gTuningClassInfo7, layout);
}
