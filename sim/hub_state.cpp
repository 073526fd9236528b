/*
 * Holds the simulated hub in one static structure: node states, the table of open descriptors and
 * the exchange log. Functions that touch it take a Locked, whose first use fills in the defaults.
 * A path is turned into a node number, an open is admitted or refused, the descriptor is adopted,
 * and requests on that node are then passed to driveRequest and logged. The control functions at
 * the end change or read the same state under the same lock, so a test's settings apply from the
 * next call on.
 */
#include "hub_state.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "driver.h"
#include "node_state.h"
#include "simulated_hub.h"

namespace ambrix_sim {
namespace {

const char* const kNodePaths[AMBRIX_SIM_NODE_COUNT] = {"/dev/stm401", "/dev/kovish", "/dev/stml0xx"};
const char* const kNodeNames[AMBRIX_SIM_NODE_COUNT] = {"stm401", "kovish", "stml0xx"};
const int kDefaultFirmware[AMBRIX_SIM_NODE_COUNT] = {21, 33, 17};
const char kDefaultNodes[] = "kovish,stml0xx";

enum { kMaxDescriptors = 1024 };

struct Descriptor {
    int fd;
    int node;
};

// When the log is full the oldest exchange makes room for the newest.
struct Log {
    ambrix_sim_exchange entries[AMBRIX_SIM_MAX_LOG];
    int first;
    int count;

    // Returns a slot that still holds old data, for the caller to fill. When the log is full with
    // first at 0, slot 0 is handed out and first becomes 1, so the reused slot is now the last one
    // in reading order.
    ambrix_sim_exchange& append() {
        if (count < AMBRIX_SIM_MAX_LOG) return entries[(first + count++) % AMBRIX_SIM_MAX_LOG];
        ambrix_sim_exchange& slot = entries[first];
        first = (first + 1) % AMBRIX_SIM_MAX_LOG;
        return slot;
    }
    // Index 0 is the oldest exchange and count - 1 the newest; the caller keeps the index in that
    // range.
    const ambrix_sim_exchange& at(int index) const { return entries[(first + index) % AMBRIX_SIM_MAX_LOG]; }
};

struct Hub {
    NodeState nodes[AMBRIX_SIM_NODE_COUNT];
    Descriptor descriptors[kMaxDescriptors];
    int descriptor_count;  // guarded; open_descriptors mirrors it for lock-free reads
    Log log;
};

// Zero-initialised static storage; filled on first use, never by a constructor.
Hub gHub;
// Zero before the first use of the hub, so the lock-free checks give the right answer even before
// initialise has run.
std::atomic<int> gOpenDescriptors;
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;

bool validNode(int node) {
    return node >= 0 && node < AMBRIX_SIM_NODE_COUNT;
}

// Nodes named in a list such as "stm401, kovish"; unknown names are ignored.
bool listNames(const char* list, const char* name) {
    size_t name_length = strlen(name);
    const char* p = list;
    while (*p != '\0') {
        while (*p == ' ' || *p == ',') ++p;
        // An item runs up to the next comma, and spaces before and after it are dropped. In
        // "stm401, kovish" the second item starts past the comma and the space and is compared as
        // "kovish".
        const char* end = p;
        while (*end != '\0' && *end != ',') ++end;
        const char* last = end;
        while (last > p && last[-1] == ' ') --last;
        // Comparing the length as well makes this a whole-name match, so a mere prefix of a node's
        // name does not count.
        if (static_cast<size_t>(last - p) == name_length && strncmp(p, name, name_length) == 0) return true;
        p = end;
    }
    return false;
}

// Descriptors are left alone, so those already open still belong to their nodes after a reset.
void resetLocked() {
    // The variable is read again at each reset. One that is set but empty replaces the default
    // list and leaves every node absent.
    const char* list = getenv("AMBRIX_SIM_NODES");
    if (list == nullptr) list = kDefaultNodes;
    for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
        NodeState& node = gHub.nodes[n];
        // This also clears injected faults, delays, registers and the access and open counters.
        memset(&node, 0, sizeof node);
        node.present = listNames(list, kNodeNames[n]);
        node.firmware_version = kDefaultFirmware[n];
        node.block[1] = 7;
    }
    gHub.log.first = 0;
    gHub.log.count = 0;
}

// A fork while another thread holds the lock would leave the child unable
// to close anything; the handlers keep the lock out of that state.
void lockForFork() { pthread_mutex_lock(&gLock); }
// Runs in both parent and child: the forking thread took the lock before the fork, and its copy in
// the child lets it go there.
void unlockAfterFork() { pthread_mutex_unlock(&gLock); }

// Runs once, before any Locked has taken the lock, which is why resetLocked can be called here
// without it.
void initialise() {
    resetLocked();
    pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
}

// Scoped hold of the hub's lock; the first holder sets the state up.
class Locked {
public:
    Locked() {
        // Setup comes before locking; pthread_once makes other threads wait until it has finished,
        // so no holder sees a half-filled hub.
        pthread_once(&gOnce, initialise);
        pthread_mutex_lock(&gLock);
    }
    ~Locked() { pthread_mutex_unlock(&gLock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

int findDescriptor(int fd) {
    for (int i = 0; i < gHub.descriptor_count; ++i) {
        if (gHub.descriptors[i].fd == fd) return i;
    }
    return -1;
}

}  // namespace

// Matches the exact path only; another spelling of the same file, such as one with a doubled
// slash, gives -1. No lock is needed, as the paths are constant.
int nodeForPath(const char* path) {
    if (path == nullptr || strncmp(path, "/dev/", 5) != 0) return -1;
    for (int n = 0; n < AMBRIX_SIM_NODE_COUNT; ++n) {
        if (strcmp(path, kNodePaths[n]) == 0) return n;
    }
    return -1;
}

// Returns 0 or an errno value. The node must be a valid number, such as nodeForPath gives for a
// match.
int existenceTest(int node, int mode) {
    Locked hold;
    NodeState& state = gHub.nodes[node];
    // Counted before the presence check, so tests on an absent node count too.
    ++state.access_count;
    if (!state.present) return ENOENT;
    // A device node is readable and writable, never executable.
    return (mode & X_OK) != 0 ? EACCES : 0;
}

// Returns 0 when the open may go ahead, otherwise an errno value. Refused attempts are counted as
// well, and absence wins over an injected open error.
int admitOpen(int node) {
    Locked hold;
    NodeState& state = gHub.nodes[node];
    ++state.open_count;
    if (!state.present) return ENOENT;
    return state.open_error;
}

bool adoptDescriptor(int fd, int node) {
    Locked hold;
    if (gHub.descriptor_count == kMaxDescriptors) return false;
    gHub.descriptors[gHub.descriptor_count++] = Descriptor{fd, node};
    // Stored after the entry is written and while the lock is held, so the mirror follows the
    // guarded count.
    gOpenDescriptors.store(gHub.descriptor_count, std::memory_order_release);
    return true;
}

int nodeOfDescriptor(int fd) {
    // With no node open, descriptors that are not the hub's cost one atomic read and no lock.
    if (gOpenDescriptors.load(std::memory_order_acquire) == 0) return -1;
    Locked hold;
    int i = findDescriptor(fd);
    return i < 0 ? -1 : gHub.descriptors[i].node;
}

void forgetDescriptor(int fd) {
    if (gOpenDescriptors.load(std::memory_order_acquire) == 0) return;
    Locked hold;
    int i = findDescriptor(fd);
    if (i < 0) return;
    // The last entry moves into the gap, so the order of the table is not kept. If the removed
    // entry is itself the last, it is only copied onto itself.
    gHub.descriptors[i] = gHub.descriptors[--gHub.descriptor_count];
    gOpenDescriptors.store(gHub.descriptor_count, std::memory_order_release);
}

// The delay is handed back rather than waited out here, so the lock is not held during it.
Outcome serveRequest(int node, uint32_t request, void* arg) {
    Locked hold;
    // The entry is a slot in the shared log, valid for this exchange only while the lock is held;
    // its result and error are therefore copied into the Outcome before the hold ends.
    ambrix_sim_exchange& entry = gHub.log.append();
    int delay = driveRequest(gHub.nodes[node], node, request, static_cast<uint8_t*>(arg), entry);
    return Outcome{entry.result, entry.error, delay};
}

}  // namespace ambrix_sim

using ambrix_sim::gHub;
using ambrix_sim::Locked;
using ambrix_sim::validNode;

void ambrix_sim_reset(void) {
    Locked hold;
    ambrix_sim::resetLocked();
}

void ambrix_sim_set_present(int node, int present) {
    if (!validNode(node)) return;
    Locked hold;
    gHub.nodes[node].present = present != 0;
}

void ambrix_sim_set_firmware_version(int node, int version) {
    if (!validNode(node)) return;
    Locked hold;
    gHub.nodes[node].firmware_version = version;
}

void ambrix_sim_set_block(int node, const uint8_t block[AMBRIX_SIM_BLOCK_SIZE]) {
    if (!validNode(node) || block == nullptr) return;
    Locked hold;
    memcpy(gHub.nodes[node].block, block, AMBRIX_SIM_BLOCK_SIZE);
}

void ambrix_sim_get_block(int node, uint8_t block[AMBRIX_SIM_BLOCK_SIZE]) {
    if (!validNode(node) || block == nullptr) return;
    Locked hold;
    memcpy(block, gHub.nodes[node].block, AMBRIX_SIM_BLOCK_SIZE);
}

void ambrix_sim_set_register(int node, int reg, const uint8_t* bytes, int length) {
    if (!validNode(node) || reg < 0 || reg > 255) return;
    // A negative length or null bytes empties the register, and the next line cuts an overlong
    // content to the buffer size.
    if (length < 0 || bytes == nullptr) length = 0;
    if (length > AMBRIX_SIM_MAX_BUFFER) length = AMBRIX_SIM_MAX_BUFFER;
    Locked hold;
    ambrix_sim::NodeState& state = gHub.nodes[node];
    // The old content is wiped first, so bytes beyond the new length read as zero.
    memset(state.registers[reg], 0, AMBRIX_SIM_MAX_BUFFER);
    if (length > 0) memcpy(state.registers[reg], bytes, static_cast<size_t>(length));
    state.register_length[reg] = static_cast<uint8_t>(length);
}

int ambrix_sim_get_register(int node, int reg, uint8_t* out, int capacity) {
    if (!validNode(node) || reg < 0 || reg > 255) return 0;
    Locked hold;
    const ambrix_sim::NodeState& state = gHub.nodes[node];
    int length = state.register_length[reg];
    // A capacity of 4 for a 6-byte content copies 4 bytes, but 6 is returned, which tells the
    // caller that the copy is partial.
    int copied = capacity < length ? capacity : length;
    if (out != nullptr && copied > 0) memcpy(out, state.registers[reg], static_cast<size_t>(copied));
    return length;
}

void ambrix_sim_fail_open(int node, int error) {
    if (!validNode(node)) return;
    Locked hold;
    gHub.nodes[node].open_error = error;
}

void ambrix_sim_fail_request(int node, uint32_t request, int error) {
    if (!validNode(node)) return;
    Locked hold;
    ambrix_sim::FaultTable& table = gHub.nodes[node].request_errors;
    // Error 0 means no fault, so it removes the entry rather than storing one.
    if (error == 0) table.remove(request);
    else table.set(request, error);
}

void ambrix_sim_set_result(int node, uint32_t request, int result) {
    if (!validNode(node)) return;
    Locked hold;
    gHub.nodes[node].results.set(request, result);
}

void ambrix_sim_clear_result(int node, uint32_t request) {
    if (!validNode(node)) return;
    Locked hold;
    gHub.nodes[node].results.remove(request);
}

void ambrix_sim_set_bootloader(int node, int on) {
    if (!validNode(node)) return;
    Locked hold;
    gHub.nodes[node].bootloader = on != 0;
}

void ambrix_sim_set_delay(int node, uint32_t request, int millis) {
    if (!validNode(node)) return;
    Locked hold;
    ambrix_sim::FaultTable& table = gHub.nodes[node].delays;
    // A delay of zero or less removes the entry.
    if (millis <= 0) table.remove(request);
    else table.set(request, millis);
}

int ambrix_sim_open_descriptors(void) {
    return ambrix_sim::gOpenDescriptors.load(std::memory_order_acquire);
}

int ambrix_sim_access_count(int node) {
    if (!validNode(node)) return 0;
    Locked hold;
    return gHub.nodes[node].access_count;
}

int ambrix_sim_open_count(int node) {
    if (!validNode(node)) return 0;
    Locked hold;
    return gHub.nodes[node].open_count;
}

int ambrix_sim_log_count(void) {
    Locked hold;
    return gHub.log.count;
}

int ambrix_sim_log_entry(int index, struct ambrix_sim_exchange* out) {
    Locked hold;
    // The index is checked under the lock, so the log cannot shrink between the check and the
    // copy.
    if (out == nullptr || index < 0 || index >= gHub.log.count) return -1;
    *out = gHub.log.at(index);
    return 0;
}

// Copies from the oldest exchange on, in one hold: with 5 logged and a capacity of 2, the two
// oldest are returned.
int ambrix_sim_log_copy(struct ambrix_sim_exchange* out, int capacity) {
    if (out == nullptr || capacity < 0) return 0;
    Locked hold;
    int copied = capacity < gHub.log.count ? capacity : gHub.log.count;
    for (int i = 0; i < copied; ++i) out[i] = gHub.log.at(i);
    return copied;
}

// Resetting the two indexes is enough; old entries stay in memory but are out of reach until their
// slots are handed out again.
void ambrix_sim_clear_log(void) {
    Locked hold;
    gHub.log.first = 0;
    gHub.log.count = 0;
}
