// The IR configuration block as the natives use it: the exported read and
// write, and the one read-modify-write funnel behind every block update.
#pragma once

#include <jni.h>

#include "irconfig/ir_block.h"
#include "jni/exports.h"  // readIRConfig, writeIRConfig

// Why a block update gave up. Raised as a Java exception only once the
// block lock is released, so that no application code (a class initializer
// or constructor of the exception) runs while it is held.
struct BlockFailure {
    enum Kind : uint8_t { None, Device, UnknownVersion, OtherTuningVersion, NullMember };
    Kind kind;
    int value;             // Device: the error number; versions: the version found
    int expectedVersion;   // OtherTuningVersion
    const char* member;    // NullMember: the Java name of the missing object
};

constexpr BlockFailure kNoFailure = {BlockFailure::None, 0, 0, nullptr};

void raiseBlockFailure(JNIEnv* env, const BlockFailure& failure);

// Changes the block in place between its read and its write; a failure
// stops the update before anything is written.
using BlockChange = BlockFailure (*)(stm401_ir_config* config, void* context);

constexpr int kAnyVersion = 0;

// Reads the block from the hub of `hubKind`, requires `requiredVersion`
// (kAnyVersion: no test), applies `change` and writes the block back, all
// under the block lock. Serialises the updates of the threads that use this
// loaded copy of the library; another copy (a second class loader) or
// another process is not ordered by it, and a driver request that hangs
// holds back every other update meanwhile. True when the block was
// written; false with the exception pending otherwise.
jboolean updateIRConfig(JNIEnv* env, int hubKind, int requiredVersion, BlockChange change,
                        void* context);

// Natives on SensorHub.
jint nativeGetIRConfigVersion(JNIEnv* env, jclass);
jboolean nativeSetIRDisabled(JNIEnv* env, jclass, jboolean disabled);
jboolean nativeSetAlternateConfig(JNIEnv* env, jclass);
