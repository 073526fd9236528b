#include <unistd.h>

#include <atomic>

#include "core/hub/nodes.h"

namespace {
// One word, never changed once it holds 1 or 2; racing detections store the
// same value, so plain atomic loads and stores suffice.
std::atomic<int> gHubKind{0};
}  // namespace

int getSensorhubVersion() {
    int kind = gHubKind.load(std::memory_order_relaxed);
    if (kind != 0) {
        return kind;
    }
    if (access(kStm401Node, F_OK) != -1) {
        kind = 1;
    } else if (access(kKovishNode, F_OK) != -1) {
        kind = 2;
    }
    if (kind != 0) {
        gHubKind.store(kind, std::memory_order_relaxed);
    }
    return kind;
}
