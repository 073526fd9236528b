/*
 * Keeps a packed table of the descriptors that stand for open nodes, in no lasting order. Changes
 * are made under the hub's lock, and the new entry count is then published in an atomic. Lookups,
 * duplications and removals read that atomic first, so while no node is open they return without
 * taking the lock.
 */
#include "descriptors.h"

#include <fcntl.h>

#include <atomic>

#include "hub_lock.h"

namespace ambrix_sim {
namespace {

enum { kMaxDescriptors = 1024 };

ambrix_sim_descriptor gDescriptors[kMaxDescriptors];
int gCount;  // guarded; gOpen mirrors it for the lock-free look before each ioctl and close
std::atomic<int> gOpen;

int findLocked(int fd) {
    for (int i = 0; i < gCount; ++i) {
        if (gDescriptors[i].fd == fd) return i;
    }
    return -1;
}

}  // namespace

bool adoptDescriptor(int fd, int node, int flags) {
    HubLock hold;
    if (gCount == kMaxDescriptors) return false;
    gDescriptors[gCount++] = ambrix_sim_descriptor{fd, node, flags};
    gOpen.store(gCount, std::memory_order_release);
    return true;
}

bool duplicateDescriptor(int oldfd, int newfd, bool closeOnExec) {
    if (gOpen.load(std::memory_order_acquire) == 0) return false;
    HubLock hold;
    int from = findLocked(oldfd);
    if (from < 0) return false;
    ambrix_sim_descriptor copy = gDescriptors[from];
    copy.fd = newfd;
    // Close-on-exec belongs to a single descriptor and is not carried over by duplication, so it
    // is set afresh while the other flags are copied.
    copy.flags = closeOnExec ? (copy.flags | O_CLOEXEC) : (copy.flags & ~O_CLOEXEC);
    int to = findLocked(newfd);
    if (to >= 0) {
        // A descriptor already in the table has its entry replaced, so the same number is not
        // listed twice.
        gDescriptors[to] = copy;
        return true;
    }
    if (gCount == kMaxDescriptors) return false;
    gDescriptors[gCount++] = copy;
    gOpen.store(gCount, std::memory_order_release);
    return true;
}

int nodeOfDescriptor(int fd) {
    if (gOpen.load(std::memory_order_acquire) == 0) return -1;
    HubLock hold;
    int i = findLocked(fd);
    return i < 0 ? -1 : gDescriptors[i].node;
}

void forgetDescriptor(int fd) {
    if (gOpen.load(std::memory_order_acquire) == 0) return;
    HubLock hold;
    int i = findLocked(fd);
    if (i < 0) return;
    // The last entry fills the gap, which keeps the table packed without shifting the rest.
    gDescriptors[i] = gDescriptors[--gCount];
    gOpen.store(gCount, std::memory_order_release);
}

void forgetDescriptors(unsigned first, unsigned last) {
    if (gOpen.load(std::memory_order_acquire) == 0) return;
    HubLock hold;
    for (int i = 0; i < gCount;) {
        unsigned fd = static_cast<unsigned>(gDescriptors[i].fd);
        if (fd >= first && fd <= last) {
            // The index stays put, because the entry moved in from the end has not been tested
            // yet.
            gDescriptors[i] = gDescriptors[--gCount];
        } else {
            ++i;
        }
    }
    gOpen.store(gCount, std::memory_order_release);
}

int openDescriptorCount() {
    return gOpen.load(std::memory_order_acquire);
}

int listDescriptors(ambrix_sim_descriptor* out, int capacity) {
    HubLock hold;
    for (int i = 0; i < gCount && i < capacity; ++i) out[i] = gDescriptors[i];
    return gCount;
}

}  // namespace ambrix_sim
