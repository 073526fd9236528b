/*
 * Turns two hub registers into new Java objects, one int field per decoded value.
 * initDiagnosticsClassInfo must succeed first, because it stores the field IDs that both natives
 * use. Each native then passes its register, length, class, IDs and decoder to one shared
 * template, which reads the frame, creates the object and fills it.
 */
#include "diagnostics/diagnostics.h"

#include "hub/hub.h"
#include "hub/register_frame.h"
#include "hub/request_codes.h"

namespace {

constexpr char kLedAnalyticsClass[] = "com/velloran/ambrix/ir/SensorHub$LedAnalytics";
constexpr char kStateInformationClass[] = "com/velloran/ambrix/ir/SensorHub$StateInformation";

// Order matters: name k receives the decoder's value k, so moving a name alone would put another
// reading in its field.
constexpr const char* kLedAnalyticsFields[kLedAnalyticsFieldCount] = {
    "mAmbientMinRead",    "mAmbientMaxRead",    "mTopRightHPMinRead", "mTopRightHPMaxRead",
    "mTopRightLPMinRead", "mTopRightLPMaxRead", "mBottomLeftMinRead", "mBottomLeftMaxRead",
    "mBottomBothMinRead", "mBottomBothMaxRead", "mBottomRightMinRead", "mBottomRightMaxRead",
};
constexpr const char* kStateInformationFields[kStateInformationFieldCount] = {
    "mState", "mOffTime", "mIdleTime", "mOnTime", "mCustomTime", "mCustomOnTime",
};

struct LedAnalyticsClassInfo {
    jfieldID field[kLedAnalyticsFieldCount];
} gLedAnalyticsClassInfo;

struct StateInformationClassInfo {
    jfieldID field[kStateInformationFieldCount];
} gStateInformationClassInfo;

template <size_t N>
int cacheIntFields(JNIEnv* env, const char* className, const char* const (&names)[N],
                   jfieldID (&ids)[N]) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) {
        return -1;
    }
    int result = 0;
    // Stops at the first missing field, because GetFieldID then leaves an exception pending and no
    // further lookup may run.
    for (size_t k = 0; k < N && result == 0; ++k) {
        ids[k] = env->GetFieldID(cls, names[k], "I");
        result = ids[k] != nullptr ? 0 : -1;
    }
    env->DeleteLocalRef(cls);
    return result;
}

// The class and its constructor are looked up on every call, after the
// register was read: nothing but field IDs is cached.
template <size_t N>
jobject readIntoNewObject(JNIEnv* env, uint8_t reg, uint8_t lengthByte, const char* className,
                          const jfieldID (&ids)[N],
                          void (*decode)(const uint8_t*, jint (&)[N])) {
    // The same buffer carries the request out and the reply back, so it must hold the longer of
    // the two registers.
    uint8_t frame[kLedAnalyticsLength > kStateInformationLength ? kLedAnalyticsLength
                                                                : kStateInformationLength];
    buildReadFrame(frame, reg, lengthByte);
    uint32_t request = hub_request::forHubKind(getSensorhubVersion()).regRead;
    if (hubDeviceCall(env, request, frame) != 0) {
        return nullptr;
    }
    jclass cls = env->FindClass(className);
    if (cls == nullptr) {
        return nullptr;
    }
    jobject object = nullptr;
    jmethodID constructor = env->GetMethodID(cls, "<init>", "()V");
    if (constructor != nullptr) {
        object = env->NewObject(cls, constructor);
    }
    // DeleteLocalRef is among the few JNI calls allowed while an exception is pending, so it can
    // run before the test of object.
    env->DeleteLocalRef(cls);
    // Covers a missing constructor and a failed NewObject alike; the Java exception is still
    // pending when null is returned.
    if (object == nullptr) {
        return nullptr;
    }
    jint fields[N];
    decode(frame, fields);
    for (size_t k = 0; k < N; ++k) {
        env->SetIntField(object, ids[k], fields[k]);
    }
    return object;
}

}  // namespace

int initDiagnosticsClassInfo(JNIEnv* env) {
    // A failure here skips the second class, since FindClass must not run with an exception
    // pending.
    if (cacheIntFields(env, kLedAnalyticsClass, kLedAnalyticsFields,
                       gLedAnalyticsClassInfo.field) != 0) {
        return -1;
    }
    return cacheIntFields(env, kStateInformationClass, kStateInformationFields,
                          gStateInformationClassInfo.field);
}

jobject nativeGetLedAnalytics(JNIEnv* env, jclass) {
    return readIntoNewObject(env, HUB_REG_LED_ANALYTICS, kLedAnalyticsLength, kLedAnalyticsClass,
                             gLedAnalyticsClassInfo.field, decodeLedAnalytics);
}

jobject nativeGetStateInformation(JNIEnv* env, jclass) {
    return readIntoNewObject(env, HUB_REG_STATE_INFORMATION, kStateInformationLength,
                             kStateInformationClass, gStateInformationClassInfo.field,
                             decodeStateInformation);
}
