#include "core/hub/hub_kind.h"

#include <unistd.h>

#include <atomic>

#include "core/hub/hub_nodes.h"

namespace {
// One word, never changed once it holds a hub; racing detections store the
// same value, so plain atomic loads and stores suffice.
std::atomic<HubKind> gHubKind{HubKind::None};
}  // namespace

HubKind detectHubKind() {
    HubKind kind = gHubKind.load(std::memory_order_relaxed);
    if (kind != HubKind::None) {
        return kind;
    }
    if (access(kStm401Node, F_OK) != -1) {
        kind = HubKind::Stm401;
    } else if (access(kKovishNode, F_OK) != -1) {
        kind = HubKind::Kovish;
    }
    if (kind != HubKind::None) {
        gHubKind.store(kind, std::memory_order_relaxed);
    }
    return kind;
}

int getSensorhubVersion() { return static_cast<int>(detectHubKind()); }
