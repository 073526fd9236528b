// The three driver nodes and hub detection. No JNI.
#pragma once

#include <stddef.h>

#include "core/visibility.h"

enum class HubNode : unsigned char { Stm401, Kovish, Stml0xx };
constexpr int kHubNodeCount = 3;

constexpr const char kStm401Node[] = "/dev/stm401";
constexpr const char kKovishNode[] = "/dev/kovish";
constexpr const char kStml0xxNode[] = "/dev/stml0xx";

constexpr const char* nodePath(HubNode node) {
    return node == HubNode::Stm401 ? kStm401Node
         : node == HubNode::Kovish ? kKovishNode
                                   : kStml0xxNode;
}

// The node behind a path, false for any other path. Paths are compared
// whole and as given: "/dev//kovish" is not a node.
constexpr bool nodeOfPath(const char* path, HubNode* node) {
    if (path == nullptr) return false;
    for (int n = 0; n < kHubNodeCount; ++n) {
        const char* want = nodePath(static_cast<HubNode>(n));
        size_t i = 0;
        while (want[i] != '\0' && path[i] == want[i]) ++i;
        if (want[i] == '\0' && path[i] == '\0') {
            *node = static_cast<HubNode>(n);
            return true;
        }
    }
    return false;
}

// What hub detection found: None (never cached), Stm401 when /dev/stm401
// exists, Kovish when only /dev/kovish does. Cached once it is a hub.
enum class HubKind : int { None = 0, Stm401 = 1, Kovish = 2 };

HubKind detectHubKind();

// The exported name the ELF contract fixes for detectHubKind: it returns
// the kind as its number, not a version.
AMBRIX_EXPORT int getSensorhubVersion();

// The node of the detected hub: /dev/stm401 for Stm401, /dev/kovish for any
// other kind, None included.
constexpr HubNode detectedHub(HubKind kind) {
    return kind == HubKind::Stm401 ? HubNode::Stm401 : HubNode::Kovish;
}
constexpr const char* detectedHubNode(HubKind kind) { return nodePath(detectedHub(kind)); }
