// The three driver nodes and hub detection. No JNI.
#pragma once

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

// HubKind: 0 nothing found (never cached), 1 /dev/stm401 exists, 2 only
// /dev/kovish exists. Cached once it is 1 or 2.
AMBRIX_EXPORT int getSensorhubVersion();

// The node of the detected hub: /dev/stm401 for HubKind 1, /dev/kovish for
// any other kind, 0 (nothing found) included.
constexpr HubNode detectedHub(int hubKind) {
    return hubKind == 1 ? HubNode::Stm401 : HubNode::Kovish;
}
constexpr const char* detectedHubNode(int hubKind) { return nodePath(detectedHub(hubKind)); }
