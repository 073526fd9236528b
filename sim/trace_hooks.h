// Traces in the simulated hub: recording what the stand-ins answer
// (AMBRIX_SIM_RECORD, or ambrix_sim_record_start) and answering from a
// recorded trace instead (AMBRIX_SIM_REPLAY, AMBRIX_SIM_REPLAY_MODE). The
// stand-ins call these at their three points: existence test, open, request.
#pragma once

#include <stdint.h>

#include "nodes.h"

namespace ambrix_sim {

// Recording. Each keeps errno as it found it.
void recordExistence(int node, int mode, int result);
void recordOpen(int node, int flags, int fd);

// One request as recorded: the buffer before and after, when recording,
// and how long it held its caller (done() after any delay).
class TracedRequest {
public:
    TracedRequest(int node, uint32_t code, void* arg);
    void done(const Outcome& outcome);

private:
    int node_;
    uint32_t code_;
    const uint8_t* arg_;
    int length_;  // -1 when not recording
    uint64_t began_;
    uint8_t in_[AMBRIX_SIM_MAX_BUFFER];
};

// Replay. Each returns false when no trace is being answered from (then
// the hub serves as usual); when it returns true its answer stands.
bool replayExistence(int node, int mode, int* error);
bool replayOpen(int node, int flags, int* error);
bool replayRequest(int node, uint32_t code, void* arg, Outcome* outcome);

// Seed mode: the state a reset starts from is the recorded one. The
// caller holds the hub's lock.
void seedFromReplayLocked();

}  // namespace ambrix_sim
