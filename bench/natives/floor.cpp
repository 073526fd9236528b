// The two floors each native is measured against.
//
// The C floor: the same open, ioctl and close calls on the same node, with
// the same request code and buffer, made straight on the C library, with no
// JNI work beyond the call itself. The request bytes come from the core's
// own tables, so the simulated hub does for the floor exactly the work it
// does for the native.
//
// The JNI floor: the C floor's exchanges plus the JNI calls the native must
// make by its contract, in its order, and nothing else: a diagnostics read
// looks its class and constructor up, makes the object and stores each
// field; an upload reads its four channel objects and every int member
// between the block's read and its write; a gesture write takes the
// array's length and elements. Field IDs are resolved once, as the library
// resolves its own at load. What the native does beyond this (detection's
// cached answer, decoding, the block's version test and placement, the
// error mapping) is what a ratio against this floor measures.
#include <fcntl.h>
#include <jni.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/diagnostics/replies.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "core/tuning/tuning_layout.h"

// The JVM finds the floor's natives by their names: no header declares them.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

namespace {

int exchange(const char* node, uint32_t request, void* argument) {
    int fd = open(node, O_RDWR | O_CLOEXEC);
    if (fd == -1) {
        return -1;
    }
    int result = ioctl(fd, request, argument);
    close(fd);
    return result;
}

const char* registerNode(const RegisterRow& row, HubKind hubKind) {
    switch (row.target) {
        case RegisterTarget::Kovish:
            return kKovishNode;
        case RegisterTarget::Stml0xx:
            return kStml0xxNode;
        case RegisterTarget::DetectedHub:
            break;
    }
    return detectedHubNode(hubKind);
}

// The values of a write frame: zeros cost the hub no less than others.
constexpr int16_t kZeroValues[(longestFrame(FrameDirection::Write) - kFrameHeaderSize) / 2] = {};

// The JNI floor's field IDs, resolved by Floor.prepare.
struct TuningIds {
    jfieldID channel[kChannelCount];
    jfieldID ledMember[kLedMemberCount];
    jfieldID globalMember[kGlobalMemberCount];
};
TuningIds gTuningIds[2];  // versions 6 and 7
jfieldID gLedAnalyticsIds[kLedAnalyticsFieldCount];
jfieldID gStateInformationIds[kStateInformationFieldCount];

constexpr char kLedAnalyticsClass[] = "com/velloran/ambrix/ir/SensorHub$LedAnalytics";
constexpr char kStateInformationClass[] = "com/velloran/ambrix/ir/SensorHub$StateInformation";

template <size_t N>
bool resolveReplyIds(JNIEnv* env, const char* className, const ReplyField (&fields)[N], jfieldID (&ids)[N]) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) return false;
    for (size_t k = 0; k < N; ++k) ids[k] = env->GetFieldID(cls, fields[k].name, "I");
    env->DeleteLocalRef(cls);
    return !env->ExceptionCheck();
}

bool resolveTuningIds(JNIEnv* env, int version, TuningIds* ids) {
    const bool six = version == 6;
    jclass led = env->FindClass(six ? "com/velloran/ambrix/ir/tuning/Tuning6$IRLEDTuningParameters"
                                    : "com/velloran/ambrix/ir/tuning/Tuning7$IRLEDTuningParameters");
    jclass parameters = env->FindClass(six ? "com/velloran/ambrix/ir/tuning/Tuning6$IRTuningParameters"
                                           : "com/velloran/ambrix/ir/tuning/Tuning7$IRTuningParameters");
    if (led == nullptr || parameters == nullptr) return false;
    const char* channelSignature = six ? "Lcom/velloran/ambrix/ir/tuning/Tuning6$IRLEDTuningParameters;"
                                       : "Lcom/velloran/ambrix/ir/tuning/Tuning7$IRLEDTuningParameters;";
    for (size_t c = 0; c < kChannelCount; ++c) {
        ids->channel[c] = env->GetFieldID(parameters, kChannelMembers[c], channelSignature);
    }
    for (size_t m = 0; m < kLedMemberCount; ++m) ids->ledMember[m] = env->GetFieldID(led, kLedMembers[m].javaName, "I");
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        ids->globalMember[g] = env->GetFieldID(parameters, kGlobalMembers[g].javaName, "I");
    }
    env->DeleteLocalRef(led);
    env->DeleteLocalRef(parameters);
    return !env->ExceptionCheck();
}

// The diagnostics' JNI after the register read: class and constructor
// lookups, the object, one store per field (the frame's bytes: a store costs
// the same whatever it stores).
template <size_t N>
jobject newObjectFrom(JNIEnv* env, const char* className, const jfieldID (&ids)[N], const uint8_t* frame) {
    jclass cls = env->FindClass(className);
    if (cls == nullptr) return nullptr;
    jobject object = nullptr;
    jmethodID constructor = env->GetMethodID(cls, "<init>", "()V");
    if (constructor != nullptr) object = env->NewObject(cls, constructor);
    env->DeleteLocalRef(cls);
    if (object == nullptr) return nullptr;
    for (size_t k = 0; k < N; ++k) env->SetIntField(object, ids[k], frame[k]);
    return object;
}

// Register `index` read into `frame`, as REG_READ leaves it.
int readRegister(jint kind, jint index, uint8_t* frame) {
    HubKind hubKind = static_cast<HubKind>(kind);
    const RegisterRow& row = kRegisters[index];
    buildReadFrame(frame, row.reg, row.lengthByte);
    return exchange(registerNode(row, hubKind), hub_request::forHubKind(hubKind).regRead, frame);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_versionQuery(JNIEnv*, jclass,
                                                                           jint node) {
    uint8_t word[hub_request::kVersionWordSize] = {};
    return exchange(nodePath(static_cast<HubNode>(node)), hub_request::kGetVersion, word);
}

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_blockRead(JNIEnv*, jclass,
                                                                        jint kind) {
    HubKind hubKind = static_cast<HubKind>(kind);
    uint8_t block[hub_request::kBlockBufferSize];
    return exchange(detectedHubNode(hubKind), hub_request::forHubKind(hubKind).irConfigGet,
                    block);
}

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_blockUpdate(JNIEnv*, jclass,
                                                                          jint kind) {
    HubKind hubKind = static_cast<HubKind>(kind);
    uint8_t block[hub_request::kBlockBufferSize];
    const char* node = detectedHubNode(hubKind);
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(hubKind);
    int result = exchange(node, codes.irConfigGet, block);
    if (result != 0) {
        return result;
    }
    return exchange(node, codes.irConfigSet, block);
}

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_registerRead(JNIEnv*, jclass,
                                                                           jint kind,
                                                                           jint index) {
    uint8_t frame[longestFrame(FrameDirection::Read)];
    return readRegister(kind, index, frame);
}

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_registerWrite(JNIEnv*, jclass,
                                                                            jint index) {
    const RegisterRow& row = kRegisters[index];
    uint8_t frame[longestFrame(FrameDirection::Write)];
    buildWriteFrame(frame, row.reg, row.lengthByte, kZeroValues, row.valueCount, row.order);
    return exchange(registerNode(row, HubKind::None), hub_request::kRegWrite, frame);
}

JNIEXPORT jboolean JNICALL Java_com_velloran_ambrix_ir_bench_Floor_prepare(JNIEnv* env, jclass) {
    return resolveReplyIds(env, kLedAnalyticsClass, kLedAnalyticsFields, gLedAnalyticsIds) &&
           resolveReplyIds(env, kStateInformationClass, kStateInformationFields, gStateInformationIds) &&
           resolveTuningIds(env, 6, &gTuningIds[0]) && resolveTuningIds(env, 7, &gTuningIds[1]);
}

JNIEXPORT jobject JNICALL Java_com_velloran_ambrix_ir_bench_Floor_registerReadIntoObject(JNIEnv* env, jclass,
                                                                                        jint kind,
                                                                                        jint index) {
    uint8_t frame[longestFrame(FrameDirection::Read)];
    if (readRegister(kind, index, frame) != 0) {
        return nullptr;
    }
    return index == kLedAnalyticsRegister
               ? newObjectFrom(env, kLedAnalyticsClass, gLedAnalyticsIds, frame)
               : newObjectFrom(env, kStateInformationClass, gStateInformationIds, frame);
}

// The block read, the upload's 4 object and 115 int reads, the block write.
JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_blockUpdateReading(JNIEnv* env, jclass,
                                                                                 jint kind, jint version,
                                                                                 jobject parameters) {
    HubKind hubKind = static_cast<HubKind>(kind);
    const TuningIds& ids = gTuningIds[version == 6 ? 0 : 1];
    uint8_t block[hub_request::kBlockBufferSize];
    const char* node = detectedHubNode(hubKind);
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(hubKind);
    int result = exchange(node, codes.irConfigGet, block);
    if (result != 0) {
        return result;
    }
    int32_t values[kTuningValueCount];
    for (size_t c = 0; c < kChannelCount; ++c) {
        jobject channel = env->GetObjectField(parameters, ids.channel[c]);
        if (channel == nullptr) return -1;
        for (size_t m = 0; m < kLedMemberCount; ++m) {
            values[channelValueIndex(c, m)] = env->GetIntField(channel, ids.ledMember[m]);
        }
    }
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        values[globalValueIndex(g)] = env->GetIntField(parameters, ids.globalMember[g]);
    }
    // One value into the block, so that the reads cannot be dropped.
    block[kHeaderSize] = static_cast<uint8_t>(values[0]);
    return exchange(node, codes.irConfigSet, block);
}

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_registerWriteFrom(JNIEnv* env, jclass,
                                                                                jint index,
                                                                                jshortArray array) {
    const RegisterRow& row = kRegisters[index];
    if (env->GetArrayLength(array) != row.valueCount) return -1;
    jshort* elements = env->GetShortArrayElements(array, nullptr);
    if (elements == nullptr) return -1;
    uint8_t frame[longestFrame(FrameDirection::Write)];
    buildWriteFrame(frame, row.reg, row.lengthByte, elements, row.valueCount, row.order);
    env->ReleaseShortArrayElements(array, elements, JNI_ABORT);
    return exchange(registerNode(row, HubKind::None), hub_request::kRegWrite, frame);
}

}  // extern "C"
