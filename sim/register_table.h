// The registers the simulated drivers hold, one row per frame they take.
//
// A register frame's size is not in the frame; the driver knows it from the
// register and its length byte. Two write frames carry one payload byte more
// than their length byte announces. The numbers are written out on purpose:
// the simulated drivers are an independent witness of the library's table.
#pragma once

#include <stdint.h>

#include "simulated_hub.h"

namespace ambrix_sim {

enum class Direction { kRead, kWrite };

struct RegisterRow {
    int node;
    uint8_t reg;
    uint8_t length_byte;
    Direction direction;
    int frame_size;
};

constexpr RegisterRow kRegisterRows[] = {
    {AMBRIX_SIM_STM401, 0x50, 24, Direction::kRead, 24},
    {AMBRIX_SIM_KOVISH, 0x50, 24, Direction::kRead, 24},
    {AMBRIX_SIM_STM401, 0x11, 21, Direction::kRead, 21},
    {AMBRIX_SIM_KOVISH, 0x11, 21, Direction::kRead, 21},
    {AMBRIX_SIM_KOVISH, 0x31, 25, Direction::kWrite, 30},
    {AMBRIX_SIM_KOVISH, 0x30, 12, Direction::kWrite, 16},
    {AMBRIX_SIM_STML0XX, 0x4D, 22, Direction::kWrite, 26},
    {AMBRIX_SIM_STML0XX, 0x4D, 12, Direction::kWrite, 16},
    {AMBRIX_SIM_STML0XX, 0x50, 11, Direction::kWrite, 16},
};

constexpr int kRegisterRowCount = sizeof kRegisterRows / sizeof kRegisterRows[0];

constexpr bool sameRegister(const RegisterRow& a, int node, int reg) {
    return a.node == node && a.reg == reg;
}

// Rows that name a register already named above share its content.
constexpr bool firstRowOfItsRegister(int row) {
    for (int i = 0; i < row; ++i) {
        if (sameRegister(kRegisterRows[i], kRegisterRows[row].node, kRegisterRows[row].reg)) return false;
    }
    return true;
}

// Where a node's register keeps its content: 0 to kRegisterCount - 1, or -1
// for a register the node does not have.
constexpr int registerSlot(int node, int reg) {
    int slot = 0;
    for (int row = 0; row < kRegisterRowCount; ++row) {
        if (!firstRowOfItsRegister(row)) continue;
        if (sameRegister(kRegisterRows[row], node, reg)) return slot;
        ++slot;
    }
    return -1;
}

constexpr int countRegisters() {
    int count = 0;
    for (int row = 0; row < kRegisterRowCount; ++row) count += firstRowOfItsRegister(row) ? 1 : 0;
    return count;
}

constexpr int kRegisterCount = countRegisters();

// The most bytes any frame moves into or out of the register: its size.
constexpr int registerCapacity(int node, int reg) {
    int capacity = 0;
    for (const RegisterRow& row : kRegisterRows) {
        if (sameRegister(row, node, reg) && row.length_byte > capacity) capacity = row.length_byte;
    }
    return capacity;
}

constexpr int longestRegister() {
    int longest = 0;
    for (const RegisterRow& row : kRegisterRows) {
        if (row.length_byte > longest) longest = row.length_byte;
    }
    return longest;
}

constexpr int kLongestRegister = longestRegister();

static_assert(kRegisterCount == 8, "eight registers: two on stm401, four on kovish, two on stml0xx");
static_assert(kLongestRegister == 25, "the lift register, written 25 bytes at a time, is the longest");
static_assert(registerSlot(AMBRIX_SIM_STML0XX, 0x4D) >= 0 && registerCapacity(AMBRIX_SIM_STML0XX, 0x4D) == 22,
              "both QC frames write one register, the longer frame sizes it");
static_assert(registerSlot(AMBRIX_SIM_STM401, 0x31) == -1, "stm401 has no lift register");

// What a register holds: `length` bytes, as a read returns them from byte 0.
struct RegisterContent {
    uint8_t length;
    uint8_t bytes[kLongestRegister];
};

}  // namespace ambrix_sim
