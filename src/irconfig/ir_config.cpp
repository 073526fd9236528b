#include "irconfig/ir_config.h"

#include <stdio.h>
#include <string.h>

#include "hub/hub.h"
#include "hub/request_codes.h"
#include "jni/exceptions.h"

namespace {
pthread_mutex_t gBlockMutex = PTHREAD_MUTEX_INITIALIZER;

constexpr int kFirstKnownVersion = 6;
constexpr int kLastKnownVersion = 7;
}  // namespace

BlockUpdateLock::BlockUpdateLock() { pthread_mutex_lock(&gBlockMutex); }
BlockUpdateLock::~BlockUpdateLock() { pthread_mutex_unlock(&gBlockMutex); }

void setFlagBit0(uint8_t (&word)[4], bool on) {
    word[0] = static_cast<uint8_t>(on ? (word[0] | 1u) : (word[0] & ~1u));
}

int readIRConfig(JNIEnv* env, stm401_ir_config* config, unsigned char skipVersionTest) {
    memset(config, 0, sizeof(*config));
    config->byte0 = 0xFF;
    int error = hubDeviceCall(env, hub_request::forHubKind(getSensorhubVersion()).irConfigGet,
                              config);
    if (error != 0) {
        return error;
    }
    int version = config->config_version;
    if (skipVersionTest != 0 || version == kFirstKnownVersion || version == kLastKnownVersion) {
        return 0;
    }
    char message[80];
    snprintf(message, sizeof(message), "found version: %d, expected: %d to %d", version,
             kFirstKnownVersion, kLastKnownVersion);
    throwIllegalArgument(env, message);
    return -1;
}

int writeIRConfig(JNIEnv* env, stm401_ir_config* config) {
    return hubDeviceCall(env, hub_request::forHubKind(getSensorhubVersion()).irConfigSet, config);
}
