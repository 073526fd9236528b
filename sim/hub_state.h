// The hub's process-wide state as the stand-ins see it: which paths are
// nodes, which descriptors belong to them, and one call per request that
// serves it and logs it. The control functions of simulated_hub.h act on
// the same state.
#pragma once

#include <stdint.h>

namespace ambrix_sim {

// The node behind an absolute node path, or -1 for any other path.
int nodeForPath(const char* path);

// access/faccessat on a node path: 0 or the error number. Counted per node.
int existenceTest(int node, int mode);

// May the node be opened now? 0 or the error number.
int admitOpen(int node);

// Records `fd` as an open descriptor of `node`; false when the table is full.
bool adoptDescriptor(int fd, int node);

// The node `fd` belongs to, or -1. Cheap while no node is open.
int nodeOfDescriptor(int fd);

// Forgets `fd` if it belongs to a node; the caller then really closes it.
void forgetDescriptor(int fd);

struct Outcome {
    int result;
    int error;  // errno to set; 0 leaves errno alone
    int delay_millis;
};

// Serves one ioctl on a node's descriptor under the hub's lock and logs it.
// The delay is for the caller to wait out after the lock is released.
Outcome serveRequest(int node, uint32_t request, void* arg);

}  // namespace ambrix_sim
