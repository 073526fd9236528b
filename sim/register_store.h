// Where the simulated drivers keep register contents: one slot for each
// register a node has in the library's register table (hub/register_table.h),
// as long as the longest frame that moves it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/register_table.h"
#include "simulated_hub.h"

namespace ambrix_sim {

constexpr HubNode hubNode(int node) {
    return static_cast<HubNode>(node);
}

static_assert(kHubNodeCount == AMBRIX_SIM_NODE_COUNT && hubNode(AMBRIX_SIM_STM401) == HubNode::Stm401 &&
                  hubNode(AMBRIX_SIM_KOVISH) == HubNode::Kovish && hubNode(AMBRIX_SIM_STML0XX) == HubNode::Stml0xx,
              "the control interface numbers the nodes as the library does");

// Rows of one register on one node (both QC frames, say) share its slot.
constexpr bool firstRowOfItsRegister(int node, size_t row) {
    for (size_t i = 0; i < row; ++i) {
        if (kRegisters[i].servedBy(hubNode(node)) && kRegisters[i].reg == kRegisters[row].reg) return false;
    }
    return true;
}

// The slot of a node's register, or -1 for a register the node does not have.
constexpr int registerSlot(int node, int reg) {
    int slot = 0;
    for (int n = 0; n < kHubNodeCount; ++n) {
        for (size_t row = 0; row < kRegisterCount; ++row) {
            if (!kRegisters[row].servedBy(hubNode(n)) || !firstRowOfItsRegister(n, row)) continue;
            if (n == node && kRegisters[row].reg == reg) return slot;
            ++slot;
        }
    }
    return -1;
}

constexpr int countRegisterSlots() {
    int slots = 0;
    for (int n = 0; n < kHubNodeCount; ++n) {
        for (size_t row = 0; row < kRegisterCount; ++row) {
            if (kRegisters[row].servedBy(hubNode(n)) && firstRowOfItsRegister(n, row)) ++slots;
        }
    }
    return slots;
}

constexpr int kRegisterSlotCount = countRegisterSlots();

// The most bytes a frame moves into or out of the register, 0 when the node
// has no such register.
constexpr int registerCapacity(int node, int reg) {
    int capacity = 0;
    for (const RegisterRow& row : kRegisters) {
        if (row.servedBy(hubNode(node)) && row.reg == reg && row.lengthByte > capacity) capacity = row.lengthByte;
    }
    return capacity;
}

constexpr int longestRegister() {
    int longest = 0;
    for (const RegisterRow& row : kRegisters) {
        if (row.lengthByte > longest) longest = row.lengthByte;
    }
    return longest;
}

constexpr int kLongestRegister = longestRegister();

static_assert(kRegisterSlotCount == 8, "two registers on stm401, four on kovish, two on stml0xx");
static_assert(registerCapacity(AMBRIX_SIM_STML0XX, HUB_REG_QC_CONFIG) == 22,
              "both QC frames write one register; the longer one sizes it");
static_assert(registerSlot(AMBRIX_SIM_STM401, HUB_REG_LIFT_L4_CONFIG) == -1, "stm401 has no lift register");

// What a register holds: `length` bytes, as a read returns them from byte 0.
struct RegisterContent {
    uint8_t length;
    uint8_t bytes[kLongestRegister];
};

}  // namespace ambrix_sim
