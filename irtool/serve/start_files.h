// The files serve's command line names: read once at start, each with the
// tool's own reader and its limits, into the session under its base name.
#pragma once

#include <string>
#include <vector>

#include "io.h"
#include "serve/session_files.h"

namespace ambrix_ir::serve {

struct StartFiles {
    std::vector<std::string> traces;
    std::string tuning, limits, block;  // empty: none
};

// Bad input names the file and what is wrong with it.
void addStartFiles(const StartFiles& start, SessionFiles& files, ToolIo& io);

}  // namespace ambrix_ir::serve
