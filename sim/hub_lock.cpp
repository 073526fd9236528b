#include "hub_lock.h"

#include <pthread.h>
#include <signal.h>

namespace ambrix_sim {
namespace {

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;

// A fork while another thread holds the lock would leave the child unable
// to close anything; the handlers keep the lock out of that state.
void lockForFork() { pthread_mutex_lock(&gLock); }
void unlockAfterFork() { pthread_mutex_unlock(&gLock); }

void registerForkHandlers() { pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork); }

// Every signal that can wait; those a fault raises cannot.
sigset_t deferredSignals() {
    sigset_t set;
    sigfillset(&set);
    const int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
    for (int fault : kFaults) sigdelset(&set, fault);
    return set;
}

}  // namespace

// A signal handler that makes a hub call on a thread holding the lock
// would wait on itself: its signals wait until the lock is let go.
HubLock::HubLock() {
    pthread_once(&gOnce, registerForkHandlers);
    sigset_t deferred = deferredSignals();
    pthread_sigmask(SIG_BLOCK, &deferred, &saved_);
    pthread_mutex_lock(&gLock);
}

HubLock::~HubLock() {
    pthread_mutex_unlock(&gLock);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace ambrix_sim
