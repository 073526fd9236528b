/*
 * Reads a hub register through the driver and copies the decoded reply into the int fields of a
 * new Java object. Both natives take the same path through readIntoNewObject and differ only in
 * register row, class, field ID cache and decoder. initDiagnosticsClassInfo has to succeed before
 * either native runs, because the cached IDs go to SetIntField untested. A failed device call,
 * class lookup or construction makes the native return null with an exception pending.
 */
#include "diagnostics/diagnostics.h"

#include "hub/hub.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"

namespace {

constexpr char kLedAnalyticsClass[] = "com/velloran/ambrix/ir/SensorHub$LedAnalytics";
constexpr char kStateInformationClass[] = "com/velloran/ambrix/ir/SensorHub$StateInformation";

struct LedAnalyticsClassInfo {
    jfieldID field[kLedAnalyticsFieldCount];
} gLedAnalyticsClassInfo;

struct StateInformationClassInfo {
    jfieldID field[kStateInformationFieldCount];
} gStateInformationClassInfo;

// N is deduced from both arrays, so a field list and an ID cache of different lengths do not
// compile.
template <size_t N>
int cacheIntFields(JNIEnv* env, const char* className, const ReplyField (&fields)[N],
                   jfieldID (&ids)[N]) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) {
        return -1;
    }
    int result = 0;
    // Stops at the first missing field: GetFieldID then has an error pending, and no further
    // lookup may be made on top of it.
    for (size_t k = 0; k < N && result == 0; ++k) {
        ids[k] = env->GetFieldID(cls, fields[k].name, "I");
        result = ids[k] != nullptr ? 0 : -1;
    }
    env->DeleteLocalRef(cls);
    return result;
}

// The class and its constructor are looked up on every call, after the
// register was read: nothing but field IDs is cached.
template <size_t N>
jobject readIntoNewObject(JNIEnv* env, const RegisterRow& row, const char* className,
                          const jfieldID (&ids)[N],
                          void (*decode)(const uint8_t*, int32_t (&)[N])) {
    // One buffer serves both ways: it carries the request to the driver, and decode later reads
    // the reply from it.
    uint8_t frame[longestFrame(FrameDirection::Read)];
    buildReadFrame(frame, row.reg, row.lengthByte);
    // Detected once, so that the request code and the device node belong to the same hub; the
    // register read code differs between hub kinds.
    HubKind hubKind = detectHubKind();
    if (hubDeviceCall(env, hubKind, hub_request::forHubKind(hubKind).regRead, frame) != 0) {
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
    env->DeleteLocalRef(cls);
    if (object == nullptr) {
        return nullptr;
    }
    int32_t fields[N];
    decode(frame, fields);
    for (size_t k = 0; k < N; ++k) {
        env->SetIntField(object, ids[k], fields[k]);
    }
    return object;
}

}  // namespace

int initDiagnosticsClassInfo(JNIEnv* env) {
    if (cacheIntFields(env, kLedAnalyticsClass, kLedAnalyticsFields,
                       gLedAnalyticsClassInfo.field) != 0) {
        return -1;
    }
    return cacheIntFields(env, kStateInformationClass, kStateInformationFields,
                          gStateInformationClassInfo.field);
}

jobject nativeGetLedAnalytics(JNIEnv* env, jclass) {
    return readIntoNewObject(env, kRegisters[kLedAnalyticsRegister], kLedAnalyticsClass,
                             gLedAnalyticsClassInfo.field, decodeLedAnalytics);
}

jobject nativeGetStateInformation(JNIEnv* env, jclass) {
    return readIntoNewObject(env, kRegisters[kStateInformationRegister], kStateInformationClass,
                             gStateInformationClassInfo.field, decodeStateInformation);
}
