// The ambrix-ir command line, callable in-process.
#pragma once

#include "io.h"

namespace ambrix_ir {

// Parses the command line, runs the chosen command and returns the exit
// status: 0 done, 1 a hub exchange failed, 2 bad usage or bad input.
int runTool(int argc, const char* const argv[], ToolIo& io);

}  // namespace ambrix_ir
