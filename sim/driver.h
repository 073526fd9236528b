// What one node's driver does with one request: which codes it takes and
// how large each buffer is (both from the library's tables), the faults it
// was told to show, and the effect on the node's state and registers.
#pragma once

#include <stdint.h>

#include "node_state.h"
#include "register_store.h"
#include "simulated_hub.h"

namespace ambrix_sim {

// Fills every field of `entry` (node, request, length, sent, reply, result,
// error) and returns the delay the caller must wait before returning.
// The caller holds the hub's lock.
int driveRequest(NodeState& state, RegisterContent (&registers)[kRegisterSlotCount], int node,
                 uint32_t request, uint8_t* buffer, ambrix_sim_exchange& entry);

}  // namespace ambrix_sim
