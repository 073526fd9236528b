// AMBRIX_SIM_STATE=FILE: a hub that outlives its process. The nodes'
// presence, firmware versions, bootloader mode, blocks and registers are
// loaded from FILE when the hub starts and saved after every change, so one
// process's apply is the next one's read, as on a device. Faults, counts
// and the log stay per process.
//
// Processes that share the hub at the same time follow each other: at each
// existence test, open and request (and each control that reads or changes
// what the file keeps) one stat compares the file's inode, time and size
// with what this process last read or saved, and a file replaced or
// rewritten since is taken whole, as if the hub had started with it (a
// reset goes back to it), and said on stderr. A file that does not read
// then is said once and the hub keeps its state; a removed one changes
// nothing until the next save makes it again. Saves are written beside the
// file and renamed over it, so no reader sees half of one; a writer in
// place may be read half-way, said as a bad file, then taken once whole.
//
// The file is text, one line per fact, every node named:
//
//   ambrix-sim-state 1
//   node kovish present firmware 33
//   node stm401 absent firmware 21 bootloader
//   block kovish 00 07 00 ... (255 bytes in hex)
//   register kovish 0x50 00 10 ... (at most the register's length)
//
// A node's "node" and "block" lines are required, once each; a register
// line at most once per register. '#' starts a comment line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "node_state.h"
#include "register_store.h"

namespace ambrix_sim {

struct SavedNode {
    bool present;
    bool bootloader;
    int firmware_version;
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE];
};

struct SavedState {
    SavedNode nodes[kHubNodeCount];
    RegisterContent registers[kRegisterSlotCount];
};

constexpr size_t kMaxStateFile = size_t{64} * 1024;

// Parses a state file; on failure returns false with the reason (led by
// the line number) in `why`. No allocation: the fuzzer and the hub's
// start both call it.
bool parseSimState(const char* text, size_t size, SavedState* state, char* why, size_t whyCapacity);

// Whether two states hold the same facts, member by member: the padding
// after a node's two flags is none of them.
bool sameSimState(const SavedState& a, const SavedState& b);

// The file's text for `state`, as parseSimState reads it back; returns the
// length written (at most `capacity`, which kMaxStateFile always fits).
size_t formatSimState(const SavedState& state, char* out, size_t capacity);

// A reset (the hub's start included) takes the loaded state over the
// defaults; the caller holds the hub's lock.
void seedFromStateFileLocked();

// Takes the file again when another process has changed it since this one
// last read or saved it. The caller holds the hub's lock.
void followStateFileLocked();

// After a change of what the file keeps; does nothing without
// AMBRIX_SIM_STATE. The caller holds the hub's lock.
void saveStateFileLocked();

}  // namespace ambrix_sim
