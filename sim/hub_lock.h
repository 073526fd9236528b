// The one lock over the simulated hub's state: nodes, registers, descriptors
// and log. Every stand-in and control function holds it while it looks at
// or changes that state, and never while it waits out a delay.
#pragma once

namespace ambrix_sim {

class HubLock {
public:
    HubLock();
    ~HubLock();
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;
};

}  // namespace ambrix_sim
