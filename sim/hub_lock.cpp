#include "hub_lock.h"

#include <pthread.h>
#include <signal.h>

namespace ambrix_sim {
namespace {

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

// The thread's SignalsWait nesting and the mask the outermost found. A
// handler runs only while the depth is 0 (its signal waits otherwise), so
// it sees the depth as 0 and masks for itself.
thread_local int tDepth;
thread_local sigset_t tSaved;

// Every signal that can wait; those a fault raises cannot.
sigset_t deferredSignals() {
    sigset_t set;
    sigfillset(&set);
    const int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
    for (int fault : kFaults) sigdelset(&set, fault);
    return set;
}

// The mask comes before the count on the way in and after it on the way out:
// no handler ever runs between the two.
void holdSignals() {
    if (tDepth == 0) {
        sigset_t deferred = deferredSignals();
        pthread_sigmask(SIG_BLOCK, &deferred, &tSaved);
    }
    ++tDepth;
}

void releaseSignals() {
    if (--tDepth == 0) pthread_sigmask(SIG_SETMASK, &tSaved, nullptr);
}

// A fork while another thread holds the lock would leave the child unable
// to close anything; the handlers keep the lock out of that state. The
// forking thread holds the lock from before the fork to after it, in parent
// and child: a handler's hub call there would wait on that thread itself.
void lockForFork() {
    holdSignals();
    pthread_mutex_lock(&gLock);
}

void unlockAfterFork() {
    pthread_mutex_unlock(&gLock);
    releaseSignals();
}

// At load, not at the first hub call: that call may be a signal handler's
// in a thread inside fork(), which holds the C library's own fork lock, and
// registering then would wait on it for ever.
__attribute__((constructor)) void registerForkHandlers() {
    pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
}

}  // namespace

SignalsWait::SignalsWait() { holdSignals(); }

SignalsWait::~SignalsWait() { releaseSignals(); }

// The depth is 0 while the signals flow: a handler's hub call masks for
// itself as on any other thread.
SignalsFlow::SignalsFlow() : depth_(tDepth), saved_(tSaved) {
    if (depth_ == 0) return;
    tDepth = 0;
    pthread_sigmask(SIG_SETMASK, &tSaved, nullptr);
}

SignalsFlow::~SignalsFlow() {
    if (depth_ == 0) return;
    sigset_t deferred = deferredSignals();
    pthread_sigmask(SIG_BLOCK, &deferred, nullptr);
    tSaved = saved_;
    tDepth = depth_;
}

// A signal handler that makes a hub call on a thread holding the lock
// would wait on itself: its signals wait until the lock is let go.
HubLock::HubLock() { pthread_mutex_lock(&gLock); }

HubLock::~HubLock() { pthread_mutex_unlock(&gLock); }

}  // namespace ambrix_sim
