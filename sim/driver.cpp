#include "driver.h"

#include <errno.h>
#include <string.h>

namespace ambrix_sim {
namespace {

enum Operation { kGetVersion, kRegWrite, kRegRead, kIrConfigGet, kIrConfigSet };

// The drivers' codes as bare numbers on purpose: the simulated drivers are
// an independent witness of the codes the library composes.
struct RequestRow {
    uint32_t code;
    Operation operation;
    int node;
};

const RequestRow kRequests[] = {
    {0x80014d16u, kGetVersion, AMBRIX_SIM_STM401},
    {0x80014d16u, kGetVersion, AMBRIX_SIM_KOVISH},
    {0x80014d16u, kGetVersion, AMBRIX_SIM_STML0XX},
    {0x80014d2eu, kRegWrite, AMBRIX_SIM_KOVISH},
    {0x80014d2eu, kRegWrite, AMBRIX_SIM_STML0XX},
    {0x80044d2fu, kRegRead, AMBRIX_SIM_STM401},
    {0x80014d2fu, kRegRead, AMBRIX_SIM_KOVISH},
    {0xc0044d31u, kIrConfigGet, AMBRIX_SIM_STM401},
    {0xc0014d31u, kIrConfigGet, AMBRIX_SIM_KOVISH},
    {0x40044d32u, kIrConfigSet, AMBRIX_SIM_STM401},
    {0x40014d32u, kIrConfigSet, AMBRIX_SIM_KOVISH},
};

enum { kFrameHeader = 4, kVersionWord = 4 };

const RequestRow* findRequest(int node, uint32_t code) {
    for (const RequestRow& row : kRequests) {
        if (row.node == node && row.code == code) return &row;
    }
    return nullptr;
}

const RegisterRow* findRegister(int node, Operation operation, const uint8_t* frame) {
    Direction direction = operation == kRegRead ? Direction::kRead : Direction::kWrite;
    for (const RegisterRow& row : kRegisterRows) {
        if (row.node == node && row.direction == direction && row.reg == frame[1] &&
            row.length_byte == frame[3]) {
            return &row;
        }
    }
    return nullptr;
}

// Returns the result and sets `error` for a -1.
int serve(NodeState& state, RegisterContent (&registers)[kRegisterCount], Operation operation,
          const RegisterRow* reg, uint8_t* buffer, int* error) {
    switch (operation) {
        case kGetVersion:
            if (state.bootloader) {
                *error = EFAULT;
                return -1;
            }
            return state.firmware_version;
        case kIrConfigGet:
            memcpy(buffer, state.block, AMBRIX_SIM_BLOCK_SIZE);
            return 0;
        case kIrConfigSet:
            memcpy(state.block, buffer, AMBRIX_SIM_BLOCK_SIZE);
            return 0;
        case kRegRead:
        case kRegWrite:
            break;
    }
    if (reg == nullptr) {
        *error = EINVAL;
        return -1;
    }
    RegisterContent& content = registers[registerSlot(reg->node, reg->reg)];
    if (operation == kRegRead) {
        // The content replaces the frame from byte 0, header included; a
        // shorter content reads as zeros after it.
        int wanted = reg->length_byte;
        int have = content.length < wanted ? content.length : wanted;
        memcpy(buffer, content.bytes, static_cast<size_t>(have));
        memset(buffer + have, 0, static_cast<size_t>(wanted - have));
    } else {
        memcpy(content.bytes, buffer + kFrameHeader, reg->length_byte);
        content.length = reg->length_byte;
    }
    return 0;
}

}  // namespace

int driveRequest(NodeState& state, RegisterContent (&registers)[kRegisterCount], int node,
                 uint32_t request, uint8_t* buffer, ambrix_sim_exchange& entry) {
    entry.node = node;
    entry.request = request;
    entry.length = 0;
    entry.result = -1;
    entry.error = 0;

    int delay = 0;
    state.delays.find(request, &delay);

    const RequestRow* row = findRequest(node, request);
    if (row == nullptr) {
        entry.error = ENOTTY;
        return delay;
    }
    if (buffer == nullptr) {
        entry.error = EFAULT;
        return delay;
    }

    const RegisterRow* reg = nullptr;
    switch (row->operation) {
        case kGetVersion:
            entry.length = kVersionWord;
            break;
        case kIrConfigGet:
        case kIrConfigSet:
            entry.length = AMBRIX_SIM_BLOCK_SIZE;
            break;
        case kRegRead:
        case kRegWrite:
            reg = findRegister(node, row->operation, buffer);
            entry.length = reg != nullptr ? reg->frame_size : kFrameHeader;
            break;
    }
    memcpy(entry.sent, buffer, static_cast<size_t>(entry.length));

    int injected = 0;
    if (state.request_errors.find(request, &injected)) {
        entry.error = injected;
    } else if (state.results.find(request, &injected)) {
        entry.result = injected;
    } else {
        entry.result = serve(state, registers, row->operation, reg, buffer, &entry.error);
    }
    memcpy(entry.reply, buffer, static_cast<size_t>(entry.length));
    return delay;
}

}  // namespace ambrix_sim
