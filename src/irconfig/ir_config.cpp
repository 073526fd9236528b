/*
 * Reads, writes and updates the IR configuration block and turns failures into Java exceptions.
 * updateIRConfig runs updateBlock under the mutex, so that one thread's update ends before the
 * next begins, and reports the returned BlockFailure afterwards. readIRConfig and writeIRConfig
 * take no lock themselves.
 */
#include "irconfig/ir_config.h"

#include <pthread.h>
#include <stdio.h>

#include "hub/hub.h"
#include "jni/exceptions.h"

namespace {

pthread_mutex_t gBlockMutex = PTHREAD_MUTEX_INITIALIZER;

// The destructor unlocks on every way out of the scope. Copying is deleted because a copy would
// unlock the mutex a second time.
class BlockUpdateLock {
public:
    BlockUpdateLock() { pthread_mutex_lock(&gBlockMutex); }
    ~BlockUpdateLock() { pthread_mutex_unlock(&gBlockMutex); }
    BlockUpdateLock(const BlockUpdateLock&) = delete;
    BlockUpdateLock& operator=(const BlockUpdateLock&) = delete;
};

}  // namespace

// The meaning of failure.value depends on the kind: an error number for Device, the version found
// for the two version kinds. None raises nothing, so callers may pass any result.
void raiseBlockFailure(JNIEnv* env, const BlockFailure& failure) {
    char message[80];
    switch (failure.kind) {
        case BlockFailure::None:
            return;
        case BlockFailure::Device:
            throwIOException(env, failure.value);
            return;
        case BlockFailure::UnknownVersion:
            snprintf(message, sizeof(message), "found version: %d, expected: %d to %d",
                     failure.value, kFirstKnownVersion, kLastKnownVersion);
            throwIllegalArgument(env, message);
            return;
        case BlockFailure::OtherTuningVersion:
            snprintf(message, sizeof(message), "found version: %d, expected : %d", failure.value,
                     failure.expectedVersion);
            raiseException(env, "com/velloran/ambrix/ir/tuning/Tuning$VersionNotFoundException",
                           message);
            return;
        case BlockFailure::NullMember:
            snprintf(message, sizeof(message), "%s is null", failure.member);
            throwNullPointer(env, message);
            return;
    }
}

jboolean updateIRConfig(JNIEnv* env, HubKind hubKind, int requiredVersion, BlockChange change,
                        void* context) {
    BlockFailure failure;
    {
        // The inner scope releases the mutex before the exception is raised, so other updates do
        // not wait for that class lookup.
        BlockUpdateLock lock;
        failure = updateBlock(hubKind, requiredVersion, change, context);
    }
    raiseBlockFailure(env, failure);
    return failure.kind == BlockFailure::None ? JNI_TRUE : JNI_FALSE;
}

int readIRConfig(JNIEnv* env, stm401_ir_config* config, unsigned char skipVersionTest) {
    int error = readBlock(detectHubKind(), config);
    if (error != 0) {
        throwIOException(env, error);
        return error;
    }
    if (skipVersionTest != 0 || isKnownVersion(config->config_version)) {
        return 0;
    }
    raiseBlockFailure(env,
                      {BlockFailure::UnknownVersion, config->config_version, 0, nullptr});
    // Not an error number: it only tells the caller to stop, with the IllegalArgumentException
    // already pending.
    return -1;
}

int writeIRConfig(JNIEnv* env, stm401_ir_config* config) {
    int error = writeBlock(detectHubKind(), config);
    if (error != 0) {
        throwIOException(env, error);
    }
    return error;
}
