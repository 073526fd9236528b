// The three driver nodes: their paths, their short names and the kind of
// hub each stands for. No JNI.
#pragma once

#include <stddef.h>

#include "core/hub/hub_kind.h"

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

// The node's short name, its path's last part: "stm401" for /dev/stm401.
constexpr const char* nodeName(HubNode node) { return nodePath(node) + sizeof "/dev/" - 1; }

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

// The node of a short name `length` bytes long (not terminated), false for
// any other name. Names are compared whole and as given: "KOVISH" is none.
constexpr bool nodeOfName(const char* name, size_t length, HubNode* node) {
    for (int n = 0; n < kHubNodeCount; ++n) {
        const char* want = nodeName(static_cast<HubNode>(n));
        size_t i = 0;
        while (i < length && want[i] != '\0' && name[i] == want[i]) ++i;
        if (i == length && want[i] == '\0') {
            *node = static_cast<HubNode>(n);
            return true;
        }
    }
    return false;
}

// The kind of hub a node's requests and blocks are laid out for: Stm401 on
// /dev/stm401, Kovish on the other two.
constexpr HubKind hubKindOf(HubNode node) { return node == HubNode::Stm401 ? HubKind::Stm401 : HubKind::Kovish; }

// The node of the detected hub: /dev/stm401 for Stm401, /dev/kovish for any
// other kind, None included.
constexpr HubNode detectedHub(HubKind kind) {
    return kind == HubKind::Stm401 ? HubNode::Stm401 : HubNode::Kovish;
}
constexpr const char* detectedHubNode(HubKind kind) { return nodePath(detectedHub(kind)); }
