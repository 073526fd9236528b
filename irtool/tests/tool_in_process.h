// What the tool's tests against the simulated hub share: the tool run in
// this process with its streams in memory, and the hub the simulated hub
// starts with, from its node list (AMBRIX_SIM_NODES) alone.
#pragma once

#include <stdlib.h>

#include <string>

#include "core/hub/hub_nodes.h"
#include "simulated_hub.h"
#include "tool_run.h"

namespace ambrix_ir {

// None when the list has neither hub's node.
inline HubKind simulatedHubKind() {
    const char* nodes = getenv("AMBRIX_SIM_NODES");
    std::string list = nodes != nullptr ? nodes : "kovish,stml0xx";
    if (list.find("stm401") != std::string::npos) return HubKind::Stm401;
    return list.find("kovish") != std::string::npos ? HubKind::Kovish : HubKind::None;
}

// The simulated node that holds the hub's block and registers.
inline int simulatedNode() {
    return simulatedHubKind() == HubKind::Stm401 ? AMBRIX_SIM_STM401 : AMBRIX_SIM_KOVISH;
}

}  // namespace ambrix_ir
