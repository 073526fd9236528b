/*
 * Reads the block's version byte straight from the hub, and sets or clears bit 0 of a flag word by
 * handing a small callback to updateIRConfig, which runs it between the locked read and write.
 */
#include "core/hub/hub_kind.h"
#include "irconfig/ir_config.h"
#include "jni/exceptions.h"

namespace {

BlockFailure setIrDisabled(stm401_ir_config* config, void* context) {
    setFlagBit0(config->ir_disable_flags, *static_cast<const bool*>(context));
    return kNoFailure;
}

BlockFailure setAlternateConfig(stm401_ir_config* config, void*) {
    setFlagBit0(config->alt_config_flags, true);
    return kNoFailure;
}

}  // namespace

// Reading the version needs no lock: nothing is written.
jint nativeGetIRConfigVersion(JNIEnv* env, jclass) {
    stm401_ir_config config;
    int error = readBlock(detectHubKind(), &config);
    if (error != 0) {
        throwIOException(env, error);
        // Java never sees this 0, because the pending IOException is thrown when the native
        // returns.
        return 0;
    }
    return config.config_version;
}

jboolean nativeSetIRDisabled(JNIEnv* env, jclass, jboolean disabled) {
    bool on = disabled != JNI_FALSE;
    // A pointer to the local is enough, since the callback runs before updateIRConfig returns.
    return updateIRConfig(env, detectHubKind(), kAnyVersion, setIrDisabled, &on);
}

jboolean nativeSetAlternateConfig(JNIEnv* env, jclass) {
    return updateIRConfig(env, detectHubKind(), kAnyVersion, setAlternateConfig, nullptr);
}
