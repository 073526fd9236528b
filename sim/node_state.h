// What the simulated hub remembers about one driver node, apart from its
// registers (register_store.h).
//
// Plain data, zero-initialisable, so the whole hub can live in static storage
// without a constructor running before the C library is usable.
#pragma once

#include <stdint.h>

#include "simulated_hub.h"

namespace ambrix_sim {

// A few injected values keyed by request code; code 0 stands for every
// request of the node, and an entry for the exact code wins over it.
struct FaultTable {
    enum { kCapacity = 16 };
    struct Entry {
        uint32_t request;
        int value;
        bool used;
    };
    Entry entries[kCapacity];

    // A full table ignores new codes.
    void set(uint32_t request, int value) {
        Entry* free_slot = nullptr;
        for (Entry& e : entries) {
            if (e.used && e.request == request) {
                e.value = value;
                return;
            }
            if (!e.used && free_slot == nullptr) free_slot = &e;
        }
        if (free_slot != nullptr) *free_slot = Entry{request, value, true};
    }

    void remove(uint32_t request) {
        for (Entry& e : entries) {
            if (e.used && e.request == request) e.used = false;
        }
    }

    // Returns false when neither the code nor "every request" has an entry.
    bool find(uint32_t request, int* value) const {
        const Entry* any = nullptr;
        for (const Entry& e : entries) {
            if (!e.used) continue;
            if (e.request == request) {
                *value = e.value;
                return true;
            }
            if (e.request == 0) any = &e;
        }
        if (any == nullptr) return false;
        *value = any->value;
        return true;
    }

    void clear() {
        for (Entry& e : entries) e.used = false;
    }
};

struct NodeState {
    bool present;
    bool bootloader;
    int firmware_version;
    int open_error;  // 0: open behaves normally
    int access_count;
    int open_count;  // open attempts, failed ones included
    int appear_after_tests;  // 0: no countdown; else existence tests until the node appears
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE];
    FaultTable request_errors;
    FaultTable results;
    FaultTable delays;
    // A hub that keeps its own value of one byte: IR_CONFIG_SET stores the
    // block, then this byte as the hub's.
    bool rewrites_config_byte;
    uint8_t rewritten_offset;
    uint8_t rewritten_value;
};

}  // namespace ambrix_sim
