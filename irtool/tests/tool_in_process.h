// What the tool's tests against the simulated hub share: the tool run in
// this process with its streams in memory, and the hub the simulated hub
// starts with, from its node list (AMBRIX_SIM_NODES) alone.
#pragma once

#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/hub/hub_nodes.h"
#include "simulated_hub.h"
#include "tool.h"

namespace ambrix_ir {

struct ToolRun {
    int status;
    std::string out, err;
};

// `terminal`: the tool writes as it would to a terminal, without colour.
inline ToolRun runInProcess(const std::vector<std::string>& args, bool terminal = false) {
    std::vector<const char*> argv = {"ambrix-ir"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::istringstream in;
    std::ostringstream out, err;
    ToolIo io{in, out, err, false, terminal, nullptr, ""};
    int status = runTool(static_cast<int>(argv.size()), argv.data(), io);
    return {status, out.str(), err.str()};
}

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
