/*
 * Writes the gesture configuration arrays to hub registers, driven by two tables. A native
 * supplies only a GestureIndex; writeGestureArray finds the descriptor by it, and the descriptor's
 * frame index leads to the register row with length byte, value count, byte order and target. The
 * array is checked before a frame is built, and the device is called last.
 */
#include <stdio.h>

#include "core/gestures/gesture_table.h"
#include "gestures/gestures.h"
#include "hub/hub.h"
#include "jni/exceptions.h"

namespace {

// kGestureCount is a GestureIndex too but lies one past the last row, so it must not be passed.
jboolean writeGestureArray(JNIEnv* env, jshortArray array, GestureIndex gesture) {
    const GestureArray& descriptor = kGestureArrays[gesture];
    const RegisterRow& row = kRegisters[descriptor.frame];
    if (array == nullptr) {
        throwNullPointer(env, "gesture configuration array is null");
        return JNI_FALSE;
    }
    jsize length = env->GetArrayLength(array);
    // Checked before any element is read, because buildWriteFrame takes valueCount elements
    // whatever the array holds. Twelve lift values give "Lift array size is not 13: 12".
    if (length != row.valueCount) {
        char message[80];
        snprintf(message, sizeof(message), descriptor.lengthMessage,
                 static_cast<unsigned>(length));
        throwIllegalArgument(env, message);
        return JNI_FALSE;
    }
    jshort* elements = env->GetShortArrayElements(array, nullptr);
    if (elements == nullptr) {
        return JNI_FALSE;  // the runtime's error is pending
    }
    uint8_t frame[kLongestGestureFrame];
    buildWriteFrame(frame, row.reg, row.lengthByte, elements, row.valueCount, row.order);
    env->ReleaseShortArrayElements(array, elements, JNI_ABORT);
    // Any target other than Kovish goes to the stml0xx node.
    int error = row.target == RegisterTarget::Kovish ? kovishPassthrough(env, frame)
                                                     : stml0xxPassthrough(env, frame);
    return error == 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

jboolean nativeSetLiftL4Config(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kLiftL4Gesture);
}

jboolean nativeSetChopL4Config(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kChopL4Gesture);
}

jboolean nativeSetQCConfigWithNewVars(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kQcWithNewVarsGesture);
}

jboolean nativeSetQCConfig(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kQcGesture);
}

jboolean nativeSetChopConfig(JNIEnv* env, jclass, jshortArray values) {
    return writeGestureArray(env, values, kChopGesture);
}
