#include "irconfig/ir_config.h"
#include "jni/exceptions.h"
#include "tuning/tuning.h"

namespace {

struct Upload {
    JNIEnv* env;
    jobject parameters;
    const TuningClassInfo* info;
    TuningLayout layout;
};

// Reads the 115 values in the order of the member lists and places them.
// Runs under the block lock: field reads only, no application code. The four
// channel references are left to the native frame's return: four of the 16
// local references the JNI guarantees, and each deletion is one more
// transition into the VM.
BlockFailure placeParameters(stm401_ir_config* config, void* context) {
    const Upload& upload = *static_cast<const Upload*>(context);
    JNIEnv* env = upload.env;
    const TuningClassInfo& info = *upload.info;
    int32_t values[kTuningValueCount];
    for (size_t c = 0; c < kChannelCount; ++c) {
        jobject channel = env->GetObjectField(upload.parameters, info.channel[c]);
        if (channel == nullptr) {
            return {BlockFailure::NullMember, 0, 0, kChannelMembers[c]};
        }
        for (size_t m = 0; m < kLedMemberCount; ++m) {
            values[channelValueIndex(c, m)] = env->GetIntField(channel, info.ledMember[m]);
        }
    }
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        values[globalValueIndex(g)] = env->GetIntField(upload.parameters, info.globalMember[g]);
    }
    placeTuningValues(config, values, upload.layout);
    return kNoFailure;
}

jboolean uploadTuning(JNIEnv* env, jobject parameters, int version, const TuningClassInfo& info) {
    if (parameters == nullptr) {
        throwNullPointer(env, "IRTuningParameters is null");
        return JNI_FALSE;
    }
    // One kind for the whole call: the layout and the request codes must
    // belong to the same hub even while a node is still appearing.
    HubKind hubKind = detectHubKind();
    Upload upload = {env, parameters, &info, layoutFor(version, hubKind)};
    return updateIRConfig(env, hubKind, version, placeParameters, &upload);
}

}  // namespace

jboolean nativeSetIRTuning6(JNIEnv* env, jclass, jobject parameters) {
    return uploadTuning(env, parameters, 6, gTuningClassInfo6);
}

jboolean nativeSetIRTuning7(JNIEnv* env, jclass, jobject parameters) {
    return uploadTuning(env, parameters, 7, gTuningClassInfo7);
}
