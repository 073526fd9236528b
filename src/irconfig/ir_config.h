// The IR configuration block: read and written only as a whole.
#pragma once

#include <jni.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "jni/exports.h"  // readIRConfig, writeIRConfig

constexpr size_t kIrConfigSize = 255;

// Byte arrays only: the little-endian 32-bit flag words sit at offsets 2 and 6,
// so they are never accessed as words.
struct __attribute__((packed)) stm401_ir_config {
    uint8_t byte0;  // 0xFF in every read request
    uint8_t config_version;
    uint8_t ir_disable_flags[4];
    uint8_t alt_config_flags[4];
    uint8_t tuning_area[245];
};

static_assert(sizeof(stm401_ir_config) == kIrConfigSize, "block size");
static_assert(offsetof(stm401_ir_config, config_version) == 1, "config_version");
static_assert(offsetof(stm401_ir_config, ir_disable_flags) == 2, "ir_disable_flags");
static_assert(offsetof(stm401_ir_config, alt_config_flags) == 6, "alt_config_flags");
static_assert(offsetof(stm401_ir_config, tuning_area) == 10, "tuning area");

inline uint8_t* blockBytes(stm401_ir_config* config) {
    return reinterpret_cast<uint8_t*>(config);
}

void setFlagBit0(uint8_t (&word)[4], bool on);

// Serialises read-modify-write of the block between the threads of this
// process: held from the read to the write so that no change is lost. It
// cannot order writers in other processes.
class BlockUpdateLock {
public:
    BlockUpdateLock();
    ~BlockUpdateLock();
    BlockUpdateLock(const BlockUpdateLock&) = delete;
    BlockUpdateLock& operator=(const BlockUpdateLock&) = delete;
};

// Natives on SensorHub.
jint nativeGetIRConfigVersion(JNIEnv* env, jclass);
jboolean nativeSetIRDisabled(JNIEnv* env, jclass, jboolean disabled);
jboolean nativeSetAlternateConfig(JNIEnv* env, jclass);
