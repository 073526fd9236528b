// A flight recorder's ring in a file mapped shared (ring_layout.h): made
// once, then written with plain stores and no system call, so that every
// exchange stored is in the file however the process ends, and a file being
// written can be read at any time. No heap, no C++ runtime.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/hub/hub_nodes.h"
#include "trace/write/ring_layout.h"

namespace trace {

// One call as it came back, pointing at the caller's bytes (or a slot's).
struct Exchange {
    RingKind kind;
    HubNode node;
    int argument;  // the access mode or the open flags
    uint32_t code;
    int result;
    int error;
    uint64_t began;
    uint64_t duration;
    long thread;
    size_t length;
    const uint8_t* in;
    const uint8_t* out;
};

// Creates `path` for `slots` exchanges (new, never through a symlink, mode
// 0600, its blocks taken now so that a full disk is found here and not as a
// fault later), writes its header and maps it; the descriptor is closed
// again. nullptr with errno when it cannot.
RingHeader* createRing(const char* path, uint32_t slots, uint64_t startMicros, const char* headerLine,
                       size_t headerLength);
void unmapRing(RingHeader* ring);

// The next exchange's number.
uint64_t claimInRing(RingHeader* ring);
// Stores exchange `number` in its slot; one whose slot another thread holds
// (the ring came round while it wrote) is left out.
void storeInRing(RingHeader* ring, uint64_t number, const Exchange& exchange);
// Exchange `number` as its slot holds it, its bytes copied into `copy`:
// false when the slot holds another or is torn.
bool loadFromRing(const RingHeader* ring, uint64_t number, RingSlot* copy, Exchange* exchange);
// The exchange a whole slot holds, pointing at the slot's bytes.
Exchange exchangeInSlot(const RingSlot& slot);

}  // namespace trace
