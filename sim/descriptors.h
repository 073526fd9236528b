// The descriptors that stand for open nodes: which node each belongs to and
// the flags it was opened with. Every other descriptor is the C library's.
#pragma once

#include "simulated_hub.h"

namespace ambrix_sim {

// Records `fd` as open on `node`; false when the table is full.
bool adoptDescriptor(int fd, int node, int flags);

// `newfd` has just been made a duplicate of `oldfd`: when `oldfd` is a
// node descriptor, so is `newfd` (close-on-exec as asked), and true.
bool duplicateDescriptor(int oldfd, int newfd, bool closeOnExec);

// The node `fd` belongs to, or -1. Cheap while no node is open.
int nodeOfDescriptor(int fd);

// Forgets `fd` (or those from `first` to `last`) where it belongs to a
// node; the caller then really closes it or makes it something else.
void forgetDescriptor(int fd);
void forgetDescriptors(unsigned first, unsigned last);

int openDescriptorCount();

// Copies at most `capacity` open descriptors into `out`; returns how many are open.
int listDescriptors(ambrix_sim_descriptor* out, int capacity);

// The hub's own trace file (trace_record.cpp), none of the program's: the
// stand-ins keep close, dup2, dup3 and close_range off it.
int traceDescriptor();
bool isTraceDescriptor(int fd);
void traceStepsAside(int fd);
// The program closed descriptors `first` to `last`: the trace checks its own before it writes again.
void traceSawClosed(unsigned first, unsigned last);

}  // namespace ambrix_sim
