#include "hub_lock.h"

#include <pthread.h>

namespace ambrix_sim {
namespace {

pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;

// A fork while another thread holds the lock would leave the child unable
// to close anything; the handlers keep the lock out of that state.
void lockForFork() { pthread_mutex_lock(&gLock); }
void unlockAfterFork() { pthread_mutex_unlock(&gLock); }

void registerForkHandlers() { pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork); }

}  // namespace

HubLock::HubLock() {
    pthread_once(&gOnce, registerForkHandlers);
    pthread_mutex_lock(&gLock);
}

HubLock::~HubLock() { pthread_mutex_unlock(&gLock); }

}  // namespace ambrix_sim
