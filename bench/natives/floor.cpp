// The floor each native is measured against: the same open, ioctl and close
// calls on the same node, with the same request code and buffer, made
// straight on the C library, with no JNI work beyond the call itself. The
// request bytes come from the core's own tables, so the simulated hub does
// for the floor exactly the work it does for the native.
#include <fcntl.h>
#include <jni.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/hub/hub_nodes.h"

#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"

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
    HubKind hubKind = static_cast<HubKind>(kind);
    const RegisterRow& row = kRegisters[index];
    uint8_t frame[longestFrame(FrameDirection::Read)];
    buildReadFrame(frame, row.reg, row.lengthByte);
    return exchange(registerNode(row, hubKind), hub_request::forHubKind(hubKind).regRead, frame);
}

JNIEXPORT jint JNICALL Java_com_velloran_ambrix_ir_bench_Floor_registerWrite(JNIEnv*, jclass,
                                                                            jint index) {
    const RegisterRow& row = kRegisters[index];
    uint8_t frame[longestFrame(FrameDirection::Write)];
    buildWriteFrame(frame, row.reg, row.lengthByte, kZeroValues, row.valueCount, row.order);
    return exchange(registerNode(row, HubKind::None), hub_request::kRegWrite, frame);
}

}  // extern "C"
