// Every register the library reads or writes, with its frame. No JNI.
//
// Register numbers are per hub: 0x50 is LED analytics on the hubs behind
// /dev/stm401 and /dev/kovish and the chop configuration on /dev/stml0xx.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"
#include "core/hub/register_frame.h"

enum class FrameDirection : uint8_t { Read, Write };

// Reads go to the detected hub; writes name their node.
enum class RegisterTarget : uint8_t { DetectedHub, Kovish, Stml0xx };

struct RegisterRow {
    const char* name;
    uint8_t reg;
    uint8_t lengthByte;
    FrameDirection direction;
    uint8_t valueCount;  // 16-bit payload values of a write frame
    ByteOrder order;     // of the payload, or of the reply's values
    RegisterTarget target;

    // A read frame is exactly as long as its length byte; a write frame
    // carries all its values whatever the length byte announces.
    constexpr size_t frameSize() const {
        return direction == FrameDirection::Read ? lengthByte : writeFrameSize(valueCount);
    }
    constexpr bool servedBy(HubNode node) const {
        return target == RegisterTarget::DetectedHub
            ? node == HubNode::Stm401 || node == HubNode::Kovish
            : node == (target == RegisterTarget::Kovish ? HubNode::Kovish : HubNode::Stml0xx);
    }
};

enum RegisterIndex : size_t {
    kLedAnalyticsRegister,
    kStateInformationRegister,
    kLiftL4Register,
    kChopL4Register,
    kQcWithNewVarsRegister,
    kQcRegister,
    kChopRegister,
    kRegisterCount
};

inline constexpr RegisterRow kRegisters[kRegisterCount] = {
    {"HUB_REG_LED_ANALYTICS", HUB_REG_LED_ANALYTICS, 24, FrameDirection::Read, 0,
     ByteOrder::BigEndian, RegisterTarget::DetectedHub},
    {"HUB_REG_STATE_INFORMATION", HUB_REG_STATE_INFORMATION, 21, FrameDirection::Read, 0,
     ByteOrder::BigEndian, RegisterTarget::DetectedHub},
    // The lift frame and the /dev/stml0xx chop frame announce one byte less
    // than they carry; their hubs expect exactly these length bytes.
    {"HUB_REG_LIFT_L4_CONFIG", HUB_REG_LIFT_L4_CONFIG, 25, FrameDirection::Write, 13,
     ByteOrder::BigEndian, RegisterTarget::Kovish},
    {"HUB_REG_CHOP_L4_CONFIG", HUB_REG_CHOP_L4_CONFIG, 12, FrameDirection::Write, 6,
     ByteOrder::BigEndian, RegisterTarget::Kovish},
    {"HUB_REG_QC_CONFIG", HUB_REG_QC_CONFIG, 22, FrameDirection::Write, 11, ByteOrder::BigEndian,
     RegisterTarget::Stml0xx},
    {"HUB_REG_QC_CONFIG", HUB_REG_QC_CONFIG, 12, FrameDirection::Write, 6,
     ByteOrder::LittleEndian, RegisterTarget::Stml0xx},
    {"HUB_REG_CHOP_CONFIG", HUB_REG_CHOP_CONFIG, 11, FrameDirection::Write, 6,
     ByteOrder::BigEndian, RegisterTarget::Stml0xx},
};

static_assert(kRegisters[kLiftL4Register].frameSize() == 30, "lift frame");
static_assert(kRegisters[kChopRegister].frameSize() == 16, "stml0xx chop frame");
static_assert(kRegisters[kLedAnalyticsRegister].frameSize() == 24, "LED analytics frame");
static_assert(kRegisters[kStateInformationRegister].frameSize() == 21, "state frame");

constexpr size_t longestFrame(FrameDirection direction) {
    size_t longest = 0;
    for (const RegisterRow& row : kRegisters) {
        if (row.direction == direction && row.frameSize() > longest) {
            longest = row.frameSize();
        }
    }
    return longest;
}

// The row a frame on `node` names by its register and length byte, or
// nullptr. The frame's own bytes are all a driver has to size it by.
constexpr const RegisterRow* findRegister(HubNode node, FrameDirection direction, uint8_t reg,
                                          uint8_t lengthByte) {
    for (const RegisterRow& row : kRegisters) {
        if (row.servedBy(node) && row.direction == direction && row.reg == reg &&
            row.lengthByte == lengthByte) {
            return &row;
        }
    }
    return nullptr;
}
