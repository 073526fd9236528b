// The one lock over the simulated hub's state: nodes, registers, descriptors
// and log. Every stand-in and control function holds it while it looks at
// or changes that state, and never while it waits out a delay. While it is
// held the thread's signals wait, so a handler's hub call cannot deadlock.
#pragma once

#include <signal.h>

namespace ambrix_sim {

// While one lives, the thread's signals wait (all but those a fault
// raises). They nest: only the outermost masks and restores, so a stand-in
// that holds one around its whole call pays one mask however many locks it
// takes inside.
class SignalsWait {
public:
    SignalsWait();
    ~SignalsWait();
    SignalsWait(const SignalsWait&) = delete;
    SignalsWait& operator=(const SignalsWait&) = delete;
};

// Inside a SignalsWait, with no lock held: the thread's signals reach it
// again while it waits out a delay or a replay's hold, as they would in a
// driver's sleep, and wait again once it is gone.
class SignalsFlow {
public:
    SignalsFlow();
    ~SignalsFlow();
    SignalsFlow(const SignalsFlow&) = delete;
    SignalsFlow& operator=(const SignalsFlow&) = delete;

private:
    int depth_;
    sigset_t saved_;  // a handler's hub call meanwhile saves a mask of its own
};

class HubLock {
public:
    HubLock();
    ~HubLock();
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;

private:
    SignalsWait signals_;  // first in, last out: the lock is taken and let go inside it
};

}  // namespace ambrix_sim
