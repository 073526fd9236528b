// The three nodes as their paths and descriptors see them: existence tests,
// opens, and requests served by the node's driver and logged.
#pragma once

#include <stdint.h>

#include "node_state.h"
#include "register_store.h"

namespace ambrix_sim {

// The node behind an absolute node path, or -1 for any other path.
int nodeForPath(const char* path);

// access/faccessat on a node path: 0 or the error number. Counted per node;
// a node counting down to its appearance appears after the test.
int existenceTest(int node, int mode);

// May the node be opened now? 0 or the error number. Counted per node.
int admitOpen(int node);

struct Outcome {
    int result;
    int error;  // errno to set; 0 leaves errno alone
    int delay_millis;
};

// Serves one ioctl on a node's descriptor and logs it. The delay is for the
// caller to wait out after the hub's lock is released.
Outcome serveRequest(int node, uint32_t request, void* arg);

// For the control interface; the caller holds the hub's lock. The first use
// sets the nodes up as a reset does.
NodeState& nodeLocked(int node);
RegisterContent& registerLocked(int slot);

// Back to the nodes of AMBRIX_SIM_NODES with their defaults, empty registers.
void resetNodesLocked();

}  // namespace ambrix_sim
