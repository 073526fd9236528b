// The one lock over the simulated hub's state: nodes, registers, descriptors
// and log. Every stand-in and control function holds it while it looks at
// or changes that state, and never while it waits out a delay. While it is
// held the thread's signals wait, so a handler's hub call cannot deadlock.
#pragma once

#include <signal.h>

namespace ambrix_sim {

class HubLock {
public:
    HubLock();
    ~HubLock();
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;

private:
    sigset_t saved_;
};

}  // namespace ambrix_sim
