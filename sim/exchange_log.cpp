/*
 * Holds the exchanges in a ring: gFirst is the oldest entry and gCount the number in use. Once the
 * ring is full, appending reuses the oldest slot and moves gFirst on.
 */
#include "exchange_log.h"

#include "hub_lock.h"

namespace ambrix_sim {
namespace {

ambrix_sim_exchange gEntries[AMBRIX_SIM_MAX_LOG];
int gFirst;
int gCount;

const ambrix_sim_exchange& at(int index) {
    return gEntries[(gFirst + index) % AMBRIX_SIM_MAX_LOG];
}

}  // namespace

ambrix_sim_exchange& appendExchangeLocked() {
    if (gCount < AMBRIX_SIM_MAX_LOG) return gEntries[(gFirst + gCount++) % AMBRIX_SIM_MAX_LOG];
    ambrix_sim_exchange& slot = gEntries[gFirst];
    gFirst = (gFirst + 1) % AMBRIX_SIM_MAX_LOG;
    return slot;
}

int loggedCount() {
    HubLock hold;
    return gCount;
}

int copyLog(ambrix_sim_exchange* out, int capacity) {
    HubLock hold;
    int copied = capacity < gCount ? capacity : gCount;
    // With 5 logged and a capacity of 2, the 3 oldest are skipped.
    int skipped = gCount - copied;
    for (int i = 0; i < copied; ++i) out[i] = at(skipped + i);
    return copied;
}

void clearLogLocked() {
    gFirst = 0;
    gCount = 0;
}

}  // namespace ambrix_sim
