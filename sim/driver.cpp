/*
 * Plays a node's driver for one request and fills the log entry that describes it. driveRequest
 * picks the delay, refuses unknown codes and null buffers, then lets an injected error, an
 * injected result or serve decide the outcome, in that order. serve works on the caller's buffer
 * in place and is where node state and registers change, so the buffer is copied into the entry
 * both before and after. Nothing sleeps here, because the caller holds the hub's lock; the delay
 * is returned instead.
 */
#include "driver.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/exit_status.h"
#include "core/hub/request_buffer.h"
#include "core/hub/request_codes.h"

namespace ambrix_sim {
namespace {

using hub_request::Request;

constexpr long kLongestDelayMs = 60000;

// AMBRIX_SIM_DELAY_MS, read once: 0 when unset; a value that is not a
// number of milliseconds in range stops the process, as the hub's other
// settings do.
int processDelay() {
    static const int delay = [] {
        const char* text = getenv("AMBRIX_SIM_DELAY_MS");
        if (text == nullptr || *text == '\0') return 0;
        char* end = nullptr;
        errno = 0;
        long millis = strtol(text, &end, 10);
        // The number must reach the end of the text: "12x" stops at the x and is refused, and so
        // is a lone space, where strtol converts nothing.
        if (errno == 0 && *end == '\0' && millis >= 0 && millis <= kLongestDelayMs) return static_cast<int>(millis);
        char message[256];
        int size = snprintf(message, sizeof message,
                            "libambrix_sim: AMBRIX_SIM_DELAY_MS is \"%.40s\", not a number of "
                            "milliseconds from 0 to %ld; the simulated hub stops\n",
                            text, kLongestDelayMs);
        ssize_t ignored = write(2, message, size > 0 ? static_cast<size_t>(size) : 0);
        (void)ignored;
        _exit(kExitBadInput);
    }();
    return delay;
}

// Returns the result and sets `error` for a -1.
int serve(NodeState& state, RegisterContent (&registers)[kRegisterSlotCount], int node,
          Request request, const RegisterRow* reg, uint8_t* buffer, int* error) {
    switch (request) {
        case Request::GetVersion:
            if (state.bootloader) {
                *error = EFAULT;
                return -1;
            }
            return state.firmware_version;
        case Request::IrConfigGet:
            memcpy(buffer, state.block, AMBRIX_SIM_BLOCK_SIZE);
            return 0;
        case Request::IrConfigSet:
            memcpy(state.block, buffer, AMBRIX_SIM_BLOCK_SIZE);
            // This must follow the copy, or the new block would overwrite it. The caller's buffer
            // stays as sent, so the changed byte shows only in a later IrConfigGet.
            if (state.rewrites_config_byte) state.block[state.rewritten_offset] = state.rewritten_value;
            return 0;
        case Request::RegRead:
        case Request::RegWrite:
            break;
    }
    if (reg == nullptr) {
        *error = EINVAL;
        return -1;
    }
    RegisterContent& content = registers[registerSlot(node, reg->reg)];
    if (request == Request::RegRead) {
        // The content replaces the frame from byte 0, header included; a
        // shorter content reads as zeros after it.
        int wanted = reg->lengthByte;
        // With 8 bytes wanted and 3 stored, 3 are copied and 5 zeros follow.
        int have = content.length < wanted ? content.length : wanted;
        memcpy(buffer, content.bytes, static_cast<size_t>(have));
        memset(buffer + have, 0, static_cast<size_t>(wanted - have));
    } else {
        // Unlike a read, a write skips the frame header: only the payload after it is stored.
        memcpy(content.bytes, buffer + kFrameHeaderSize, reg->lengthByte);
        content.length = reg->lengthByte;
    }
    return 0;
}

}  // namespace

int driveRequest(NodeState& state, RegisterContent (&registers)[kRegisterSlotCount], int node,
                 uint32_t request, uint8_t* buffer, ambrix_sim_exchange& entry) {
    entry.node = node;
    entry.request = request;
    entry.length = 0;
    // The early returns below rely on this -1 and set only the error.
    entry.result = -1;
    entry.error = 0;

    int delay = 0;
    if (!state.delays.find(request, &delay)) delay = processDelay();

    const hub_request::Row* row = hub_request::find(hubNode(node), request);
    if (row == nullptr) {
        entry.error = ENOTTY;
        return delay;
    }
    if (buffer == nullptr) {
        entry.error = EFAULT;
        return delay;
    }

    RequestBuffer sized = requestBuffer(hubNode(node), *row, buffer);
    entry.length = static_cast<int>(sized.length);
    memcpy(entry.sent, buffer, static_cast<size_t>(entry.length));

    int injected = 0;
    // Either injected outcome bypasses serve, so state and registers stay untouched and the logged
    // reply equals the bytes sent.
    if (state.request_errors.find(request, &injected)) {
        entry.error = injected;
    } else if (state.results.find(request, &injected)) {
        entry.result = injected;
    } else {
        entry.result = serve(state, registers, node, row->request, sized.reg, buffer, &entry.error);
    }
    memcpy(entry.reply, buffer, static_cast<size_t>(entry.length));
    return delay;
}

}  // namespace ambrix_sim
