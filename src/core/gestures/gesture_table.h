// The five gesture configuration arrays: one descriptor row each. No JNI.
#pragma once

#include <stddef.h>

#include "core/hub/register_table.h"

struct GestureArray {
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
    {kLiftL4Register, "Lift array size is not 13: %u"},
    {kChopL4Register, "Chop array size is not 6: %u"},
    {kQcWithNewVarsRegister, "QC array size is not 11: %u"},
    {kQcRegister, "QC array size is not 6: %u"},
    {kChopRegister, "Chop array size is not 6: %u"},
};

// Every row's frame fits the buffer of the longest write frame, whatever row
// is added later.
constexpr size_t kLongestGestureFrame = longestFrame(FrameDirection::Write);
