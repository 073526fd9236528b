/*
 * Sends gesture configuration arrays from Java to the hubs as register write frames. Each native
 * passes its array and one constant row to writeGestureArray, which checks for null, then for the
 * exact length, builds the frame on the stack and hands it to the row's passthrough. A false
 * result comes with a Java exception pending.
 */
#include <stdio.h>

#include "gestures/gestures.h"
#include "hub/hub.h"
#include "hub/register_frame.h"
#include "jni/exceptions.h"

namespace {

struct GestureArray {
    uint8_t reg;
    // The lift frame and the /dev/stml0xx chop frame announce one byte less
    // than they carry; their hubs expect exactly these length bytes.
    uint8_t lengthByte;
    uint8_t count;
    ByteOrder order;
    int (*passthrough)(JNIEnv*, uint8_t*);
    // A printf format that must take exactly one unsigned value, the length actually received.
    const char* lengthMessage;
};

constexpr GestureArray kLiftL4 = {HUB_REG_LIFT_L4_CONFIG, 25, 13, ByteOrder::BigEndian,
                                  kovishPassthrough, "Lift array size is not 13: %u"};
constexpr GestureArray kChopL4 = {HUB_REG_CHOP_L4_CONFIG, 12, 6, ByteOrder::BigEndian,
                                  kovishPassthrough, "Chop array size is not 6: %u"};
// This row and the next write the same register but are not interchangeable: 11 values against 6,
// and opposite byte orders. The value 0x0102 goes out as 01 02 here and as 02 01 there.
constexpr GestureArray kQcWithNewVars = {HUB_REG_QC_CONFIG, 22, 11, ByteOrder::BigEndian,
                                         stml0xxPassthrough, "QC array size is not 11: %u"};
constexpr GestureArray kQc = {HUB_REG_QC_CONFIG, 12, 6, ByteOrder::LittleEndian,
                              stml0xxPassthrough, "QC array size is not 6: %u"};
constexpr GestureArray kChop = {HUB_REG_CHOP_CONFIG, 11, 6, ByteOrder::BigEndian,
                                stml0xxPassthrough, "Chop array size is not 6: %u"};

// 13 is the largest count in the rows above. A longer row needs a larger value here, or its frame
// overruns the stack buffer.
constexpr size_t kLongestFrame = writeFrameSize(13);

jboolean writeGestureArray(JNIEnv* env, jshortArray array, const GestureArray& row) {
    if (array == nullptr) {
        throwNullPointer(env, "gesture configuration array is null");
        return JNI_FALSE;
    }
    jsize length = env->GetArrayLength(array);
    // The frame is built from row.count elements, so a shorter array would be read past its end.
    if (length != row.count) {
        char message[80];
        snprintf(message, sizeof(message), row.lengthMessage, static_cast<unsigned>(length));
        throwIllegalArgument(env, message);
        return JNI_FALSE;
    }
    jshort* elements = env->GetShortArrayElements(array, nullptr);
    if (elements == nullptr) {
        return JNI_FALSE;  // the runtime's error is pending
    }
    uint8_t frame[kLongestFrame];
    buildWriteFrame(frame, row.reg, row.lengthByte, elements, row.count, row.order);
    // The elements were only read, so JNI_ABORT skips copying them back. The frame holds its own
    // copy, which lets the array go before the device call.
    env->ReleaseShortArrayElements(array, elements, JNI_ABORT);
    return row.passthrough(env, frame) == 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

jboolean nativeSetLiftL4Config(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kLiftL4);
}

jboolean nativeSetChopL4Config(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kChopL4);
}

jboolean nativeSetQCConfigWithNewVars(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kQcWithNewVars);
}

jboolean nativeSetQCConfig(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kQc);
}

jboolean nativeSetChopConfig(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kChop);
}
