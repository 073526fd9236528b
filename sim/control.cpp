// The control interface of simulated_hub.h.
#include <string.h>

#include "descriptors.h"
#include "exchange_log.h"
#include "hub_lock.h"
#include "nodes.h"
#include "simulated_hub.h"
#include "state_file.h"

using ambrix_sim::followStateFileLocked;
using ambrix_sim::HubLock;
using ambrix_sim::nodeLocked;
using ambrix_sim::saveStateFileLocked;

namespace {

// The check runs before any node state is looked up. The void setters below drop a bad node
// silently, while ambrix_sim_set_register returns -1 for it and the getters that return a count or
// length give 0.
bool validNode(int node) {
    return node >= 0 && node < kHubNodeCount;
}

// -1 for a node or register outside the register table.
int slotOf(int node, int reg) {
    return validNode(node) ? ambrix_sim::registerSlot(node, reg) : -1;
}

}  // namespace

void ambrix_sim_reset(void) {
    // One lock spans the whole sequence, here and in the setters that persist: follow the state
    // file, change the node, save. Released between the steps, another thread's change could slip
    // in between the follow and the save.
    HubLock hold;
    followStateFileLocked();
    ambrix_sim::resetNodesLocked();
    ambrix_sim::clearLogLocked();
    saveStateFileLocked();
}

void ambrix_sim_set_present(int node, int present) {
    if (!validNode(node)) return;
    HubLock hold;
    followStateFileLocked();
    nodeLocked(node).present = present != 0;
    saveStateFileLocked();
}

void ambrix_sim_appear_after_existence_tests(int node, int tests) {
    if (!validNode(node)) return;
    HubLock hold;
    // A negative count is stored as 0. This setter neither follows nor saves the state file, and
    // the same goes for those for open errors, request errors, results, delays and the config
    // rewrite.
    nodeLocked(node).appear_after_tests = tests > 0 ? tests : 0;
}

void ambrix_sim_set_firmware_version(int node, int version) {
    if (!validNode(node)) return;
    HubLock hold;
    followStateFileLocked();
    nodeLocked(node).firmware_version = version;
    saveStateFileLocked();
}

void ambrix_sim_set_block(int node, const uint8_t block[AMBRIX_SIM_BLOCK_SIZE]) {
    if (!validNode(node) || block == nullptr) return;
    HubLock hold;
    followStateFileLocked();
    memcpy(nodeLocked(node).block, block, AMBRIX_SIM_BLOCK_SIZE);
    saveStateFileLocked();
}

void ambrix_sim_get_block(int node, uint8_t block[AMBRIX_SIM_BLOCK_SIZE]) {
    if (!validNode(node) || block == nullptr) return;
    HubLock hold;
    followStateFileLocked();
    memcpy(block, nodeLocked(node).block, AMBRIX_SIM_BLOCK_SIZE);
}

int ambrix_sim_set_register(int node, int reg, const uint8_t* bytes, int length) {
    int slot = slotOf(node, reg);
    if (slot < 0 || length < 0 || length > ambrix_sim::registerCapacity(node, reg)) return -1;
    // A null pointer empties the register, whatever length was given, but the length was already
    // checked above: one beyond the capacity still returns -1 and changes nothing.
    if (bytes == nullptr) length = 0;
    HubLock hold;
    followStateFileLocked();
    ambrix_sim::RegisterContent& content = ambrix_sim::registerLocked(slot);
    // Clearing first keeps the tail of a longer old content from surviving: after 8 bytes, setting
    // 3 leaves bytes 3 to 7 zero and the length 3.
    memset(content.bytes, 0, sizeof content.bytes);
    if (length > 0) memcpy(content.bytes, bytes, static_cast<size_t>(length));
    content.length = static_cast<uint8_t>(length);
    saveStateFileLocked();
    return 0;
}

int ambrix_sim_get_register(int node, int reg, uint8_t* out, int capacity) {
    int slot = slotOf(node, reg);
    if (slot < 0) return 0;
    HubLock hold;
    followStateFileLocked();
    const ambrix_sim::RegisterContent& content = ambrix_sim::registerLocked(slot);
    int copied = capacity < content.length ? capacity : content.length;
    if (out != nullptr && copied > 0) memcpy(out, content.bytes, static_cast<size_t>(copied));
    // The full length is returned, not the number copied, so a caller can detect truncation: with
    // 10 bytes stored and a capacity of 4, 4 are copied and 10 is returned. A null `out` just asks
    // for the length.
    return content.length;
}

void ambrix_sim_fail_open(int node, int error) {
    if (!validNode(node)) return;
    HubLock hold;
    nodeLocked(node).open_error = error;
}

void ambrix_sim_fail_request(int node, uint32_t request, int error) {
    if (!validNode(node)) return;
    HubLock hold;
    ambrix_sim::FaultTable& table = nodeLocked(node).request_errors;
    // Error 0 has to remove the entry: driveRequest takes any entry it finds as a failure, so a
    // stored 0 would give result -1 with no error number.
    if (error == 0) table.remove(request);
    else table.set(request, error);
}

void ambrix_sim_set_result(int node, uint32_t request, int result) {
    if (!validNode(node)) return;
    HubLock hold;
    // Every int is a possible result, 0 included, so removal needs its own function,
    // ambrix_sim_clear_result. An error set for the same request wins over this result.
    nodeLocked(node).results.set(request, result);
}

void ambrix_sim_clear_result(int node, uint32_t request) {
    if (!validNode(node)) return;
    HubLock hold;
    nodeLocked(node).results.remove(request);
}

void ambrix_sim_set_bootloader(int node, int on) {
    if (!validNode(node)) return;
    HubLock hold;
    followStateFileLocked();
    nodeLocked(node).bootloader = on != 0;
    saveStateFileLocked();
}

void ambrix_sim_set_delay(int node, uint32_t request, int millis) {
    if (!validNode(node)) return;
    HubLock hold;
    ambrix_sim::FaultTable& table = nodeLocked(node).delays;
    // Removing the entry hands the request back to the process-wide AMBRIX_SIM_DELAY_MS, so 0 here
    // does not mean no delay when that variable is set.
    if (millis <= 0) table.remove(request);
    else table.set(request, millis);
}

void ambrix_sim_rewrite_on_config_set(int node, int offset, int value) {
    if (!validNode(node)) return;
    HubLock hold;
    ambrix_sim::NodeState& state = nodeLocked(node);
    // An offset outside the block switches the rewrite off, and the stored offset becomes 0 so
    // that it stays a valid index. The value keeps its low 8 bits: 300 is stored as 44.
    state.rewrites_config_byte = offset >= 0 && offset < AMBRIX_SIM_BLOCK_SIZE;
    state.rewritten_offset = static_cast<uint8_t>(state.rewrites_config_byte ? offset : 0);
    state.rewritten_value = static_cast<uint8_t>(value);
}

int ambrix_sim_open_descriptors(void) {
    // No HubLock is taken here: the helpers that expect the caller to hold it end in Locked. The
    // mutex is not recursive, so a thread must not take it twice.
    return ambrix_sim::openDescriptorCount();
}

int ambrix_sim_list_descriptors(struct ambrix_sim_descriptor* out, int capacity) {
    return ambrix_sim::listDescriptors(out, out != nullptr && capacity > 0 ? capacity : 0);
}

int ambrix_sim_access_count(int node) {
    if (!validNode(node)) return 0;
    HubLock hold;
    return nodeLocked(node).access_count;
}

int ambrix_sim_open_count(int node) {
    if (!validNode(node)) return 0;
    HubLock hold;
    return nodeLocked(node).open_count;
}

int ambrix_sim_log_count(void) {
    return ambrix_sim::loggedCount();
}

int ambrix_sim_log_copy(struct ambrix_sim_exchange* out, int capacity) {
    if (out == nullptr || capacity < 0) return 0;
    return ambrix_sim::copyLog(out, capacity);
}

void ambrix_sim_clear_log(void) {
    HubLock hold;
    ambrix_sim::clearLogLocked();
}
