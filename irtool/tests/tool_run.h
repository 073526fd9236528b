// The tool run in this process with its streams in memory, as its tests
// run it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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

}  // namespace ambrix_ir
