// The log of exchanges: the newest AMBRIX_SIM_MAX_LOG requests made on node
// descriptors, oldest first. When it is full the oldest makes room.
#pragma once

#include "simulated_hub.h"

namespace ambrix_sim {

// A slot for the next exchange, for the caller to fill. The caller holds
// the hub's lock until it is filled.
ambrix_sim_exchange& appendExchangeLocked();

int loggedCount();

// Copies the newest `capacity` exchanges, oldest first, in one step; returns
// the number copied.
int copyLog(ambrix_sim_exchange* out, int capacity);

// The caller holds the hub's lock.
void clearLogLocked();

}  // namespace ambrix_sim
