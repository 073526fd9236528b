/*
 * Reads the version of the IR configuration block and sets flags in it. The setters hold the lock
 * from read to write: the whole block is written back, so a change made in between would be lost.
 */
#include "irconfig/ir_config.h"

namespace {
// Nonzero, so readIRConfig accepts whatever version the block has.
constexpr unsigned char kAnyVersion = 1;
}  // namespace

jint nativeGetIRConfigVersion(JNIEnv* env, jclass) {
    stm401_ir_config config;
    if (readIRConfig(env, &config, kAnyVersion) != 0) {
        return 0;
    }
    return config.config_version;
}

jboolean nativeSetIRDisabled(JNIEnv* env, jclass, jboolean disabled) {
    BlockUpdateLock lock;
    stm401_ir_config config;
    if (readIRConfig(env, &config, kAnyVersion) != 0) {
        return JNI_FALSE;
    }
    setFlagBit0(config.ir_disable_flags, disabled != JNI_FALSE);
    return writeIRConfig(env, &config) == 0 ? JNI_TRUE : JNI_FALSE;
}

jboolean nativeSetAlternateConfig(JNIEnv* env, jclass) {
    BlockUpdateLock lock;
    stm401_ir_config config;
    if (readIRConfig(env, &config, kAnyVersion) != 0) {
        return JNI_FALSE;
    }
    setFlagBit0(config.alt_config_flags, true);
    return writeIRConfig(env, &config) == 0 ? JNI_TRUE : JNI_FALSE;
}
