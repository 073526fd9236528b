// The ambrix-ir command line, callable in-process.
#pragma once

#include <CLI/CLI.hpp>

#include "commands.h"
#include "io.h"

namespace ambrix_ir {

// The tool's command table, as every run builds it: every command and
// option, the help's footer, the exit statuses. What is written about the
// tool, and its tests, read it.
struct CommandTable {
    explicit CommandTable(ToolIo& io);
    CLI::App app;
    Commands commands;
};

// Parses the command line, runs the chosen command and returns the exit
// status: 0 done, 1 a hub exchange failed, 2 bad usage or bad input.
int runTool(int argc, const char* const argv[], ToolIo& io);

}  // namespace ambrix_ir
