// The five gesture configuration arrays: one descriptor row each. No JNI.
#pragma once

#include <stddef.h>

#include "hub/register_table.h"

struct GestureArray {
    const char* nativeName;
    RegisterIndex frame;        // register, length byte, element count, order, node
    const char* lengthMessage;  // %u: the array's actual length
};

enum GestureIndex : size_t {
    kLiftL4Gesture,
    kChopL4Gesture,
    kQcWithNewVarsGesture,
    kQcGesture,
    kChopGesture,
    kGestureCount
};

inline constexpr GestureArray kGestureArrays[kGestureCount] = {
    {"nativeSetLiftL4Config", kLiftL4Register, "Lift array size is not 13: %u"},
    {"nativeSetChopL4Config", kChopL4Register, "Chop array size is not 6: %u"},
    {"nativeSetQCConfigWithNewVars", kQcWithNewVarsRegister, "QC array size is not 11: %u"},
    {"nativeSetQCConfig", kQcRegister, "QC array size is not 6: %u"},
    {"nativeSetChopConfig", kChopRegister, "Chop array size is not 6: %u"},
};

// Every row's frame fits the buffer of the longest write frame, whatever row
// is added later.
constexpr size_t kLongestGestureFrame = longestFrame(FrameDirection::Write);
