#include "nodes.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "core/exit_status.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "driver.h"
#include "exchange_log.h"
#include "hub_lock.h"
#include "state_file.h"
#include "trace_hooks.h"

namespace ambrix_sim {
namespace {

const int kDefaultFirmware[kHubNodeCount] = {21, 33, 17};
const char kDefaultNodes[] = "kovish,stml0xx";

// Zero-initialised static storage; set up by the first holder of the lock
// that looks at it, never by a constructor.
NodeState gNodes[kHubNodeCount];
RegisterContent gRegisters[kRegisterSlotCount];
bool gSetUp;

// The next name of a list such as "stm401, kovish", its spaces and commas
// around it left out; false at the list's end, so empty names (",,", a
// trailing comma, an empty list) are no names.
bool nextListedName(const char** list, const char** name, size_t* length) {
    const char* p = *list;
    while (*p == ' ' || *p == ',') ++p;
    if (*p == '\0') return false;
    const char* end = p;
    while (*end != '\0' && *end != ',') ++end;
    const char* last = end;
    while (last > p && last[-1] == ' ') --last;
    *name = p;
    *length = static_cast<size_t>(last - p);
    *list = end;
    return true;
}

// Does the list name the node? An unknown name stops the process at load
// (checkNodeList), and one set later (a test's setenv before a reset)
// names no node.
bool listNames(const char* list, HubNode node) {
    const char* name = nullptr;
    size_t length = 0;
    HubNode named = HubNode::Stm401;
    while (nextListedName(&list, &name, &length)) {
        if (nodeOfName(name, length, &named) && named == node) return true;
    }
    return false;
}

// A list that names anything but the three nodes is a typo ("kovsih",
// "KOVISH", "/dev/kovish") that would quietly mean "no such node": the
// process stops before it starts, as it does for a trace that cannot be
// replayed.
__attribute__((constructor)) void checkNodeList() {
    const char* list = getenv("AMBRIX_SIM_NODES");
    if (list == nullptr) return;
    const char* name = nullptr;
    size_t length = 0;
    HubNode named = HubNode::Stm401;
    while (nextListedName(&list, &name, &length)) {
        if (nodeOfName(name, length, &named)) continue;
        char text[512];
        int shown = length > 64 ? 64 : static_cast<int>(length);
        int size = snprintf(text, sizeof text,
                            "libambrix_sim: AMBRIX_SIM_NODES names \"%.*s%s\", which is not a "
                            "node; the nodes are %s, %s and %s, separated by commas; the "
                            "simulated hub does not start\n",
                            shown, name, length > 64 ? "..." : "", nodeName(HubNode::Stm401),
                            nodeName(HubNode::Kovish), nodeName(HubNode::Stml0xx));
        ssize_t ignored = write(2, text, size > 0 ? static_cast<size_t>(size) : 0);
        (void)ignored;
        _exit(kExitBadInput);
    }
}

// A served write changes what AMBRIX_SIM_STATE keeps.
bool changesState(int node, uint32_t request) {
    const hub_request::Row* row = hub_request::find(hubNode(node), request);
    return row != nullptr &&
           (row->request == hub_request::Request::IrConfigSet || row->request == hub_request::Request::RegWrite);
}

}  // namespace

void resetNodesLocked() {
    const char* list = getenv("AMBRIX_SIM_NODES");
    if (list == nullptr) list = kDefaultNodes;
    for (int n = 0; n < kHubNodeCount; ++n) {
        NodeState& node = gNodes[n];
        memset(&node, 0, sizeof node);
        node.present = listNames(list, hubNode(n));
        node.firmware_version = kDefaultFirmware[n];
        node.block[1] = 7;
    }
    memset(gRegisters, 0, sizeof gRegisters);
    gSetUp = true;
    seedFromReplayLocked();
    seedFromStateFileLocked();
}

NodeState& nodeLocked(int node) {
    if (!gSetUp) resetNodesLocked();
    return gNodes[node];
}

RegisterContent& registerLocked(int slot) {
    if (!gSetUp) resetNodesLocked();
    return gRegisters[slot];
}

int nodeForPath(const char* path) {
    HubNode node = HubNode::Stm401;
    return nodeOfPath(path, &node) ? static_cast<int>(node) : -1;
}

int existenceTest(int node, int mode) {
    HubLock hold;
    followStateFileLocked();
    NodeState& state = nodeLocked(node);
    ++state.access_count;
    bool present = state.present;
    if (state.appear_after_tests > 0 && --state.appear_after_tests == 0) state.present = true;
    if (!present) return ENOENT;
    // A device node is readable and writable, never executable.
    return (mode & X_OK) != 0 ? EACCES : 0;
}

int admitOpen(int node) {
    HubLock hold;
    followStateFileLocked();
    NodeState& state = nodeLocked(node);
    ++state.open_count;
    if (!state.present) return ENOENT;
    return state.open_error;
}

Outcome serveRequest(int node, uint32_t request, void* arg) {
    HubLock hold;
    followStateFileLocked();
    NodeState& state = nodeLocked(node);
    ambrix_sim_exchange& entry = appendExchangeLocked();
    int delay = driveRequest(state, gRegisters, node, request, static_cast<uint8_t*>(arg), entry);
    if (entry.result == 0 && changesState(node, request)) saveStateFileLocked();
    return Outcome{entry.result, entry.error, delay};
}

}  // namespace ambrix_sim
