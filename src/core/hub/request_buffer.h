// How many bytes of the caller's buffer a request carries, as the drivers
// size it: from the request, and for a register frame from the frame's own
// header, never from the size field of the code. The simulated drivers, the
// recorder and the trace reader all size buffers here. No JNI.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"

struct RequestBuffer {
    size_t length;
    const RegisterRow* reg;  // the register a frame names, nullptr when none
};

// The version word, the block, or the register frame the frame's header
// names (the header alone when the register is not in the table). A frame's
// register and length byte are all a driver has to size it by.
constexpr RequestBuffer requestBuffer(HubNode node, const hub_request::Row& row, const uint8_t* buffer) {
    switch (row.request) {
        case hub_request::Request::GetVersion:
            return {hub_request::kVersionWordSize, nullptr};
        case hub_request::Request::IrConfigGet:
        case hub_request::Request::IrConfigSet:
            return {hub_request::kBlockBufferSize, nullptr};
        case hub_request::Request::RegRead:
        case hub_request::Request::RegWrite:
            break;
    }
    FrameDirection direction =
        row.request == hub_request::Request::RegRead ? FrameDirection::Read : FrameDirection::Write;
    const RegisterRow* reg = findRegister(node, direction, buffer[1], buffer[3]);
    return {reg != nullptr ? reg->frameSize() : kFrameHeaderSize, reg};
}

// 0 for a code the node does not take and for a missing buffer: nothing can
// be read then.
constexpr size_t requestBufferLength(HubNode node, uint32_t code, const uint8_t* buffer) {
    const hub_request::Row* row = hub_request::find(node, code);
    return row == nullptr || buffer == nullptr ? 0 : requestBuffer(node, *row, buffer).length;
}
