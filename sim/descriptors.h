// The descriptors that stand for open nodes: which node each belongs to and
// the flags it was opened with. Every other descriptor is the C library's.
#pragma once

#include "simulated_hub.h"

namespace ambrix_sim {

// Records `fd` as open on `node`; false when the table is full.
bool adoptDescriptor(int fd, int node, int flags);

// The node `fd` belongs to, or -1. Cheap while no node is open.
int nodeOfDescriptor(int fd);

// Forgets `fd` if it belongs to a node; the caller then really closes it.
void forgetDescriptor(int fd);

int openDescriptorCount();

// Copies at most `capacity` open descriptors into `out`; returns how many are open.
int listDescriptors(ambrix_sim_descriptor* out, int capacity);

}  // namespace ambrix_sim
