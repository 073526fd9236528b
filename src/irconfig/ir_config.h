// The IR configuration block as the natives use it: the exported read and
// write, and the one read-modify-write funnel behind every block update.
#pragma once

#include <jni.h>

#include "core/irconfig/block_update.h"
#include "core/irconfig/ir_block.h"
#include "jni/exports.h"  // readIRConfig, writeIRConfig

void raiseBlockFailure(JNIEnv* env, const BlockFailure& failure);

// updateBlock under the block lock. Serialises the updates of the threads
// that use this loaded copy of the library; another copy (a second class
// loader) or another process is not ordered by it, and a driver request
// that hangs holds back every other update meanwhile. True when the block
// was written; false with the exception pending otherwise.
jboolean updateIRConfig(JNIEnv* env, HubKind hubKind, int requiredVersion, BlockChange change,
                        void* context);

// Natives on SensorHub.
jint nativeGetIRConfigVersion(JNIEnv* env, jclass);
jboolean nativeSetIRDisabled(JNIEnv* env, jclass, jboolean disabled);
jboolean nativeSetAlternateConfig(JNIEnv* env, jclass);
