// The command line run in-process over the session's files: the same
// parser and commands as at a terminal, its streams in strings, its paths
// the session's files.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serve/session_files.h"

namespace ambrix_ir::serve {

// Why `args` (without the tool's name) is not run here, or nullopt: only the
// commands that read or write files and the hub, never one that runs until
// stopped or writes the tool's documents.
std::optional<std::string> runRefusal(const std::vector<std::string>& args);

// Whether `args` may touch the hub (read, apply, versions).
bool touchesHub(const std::vector<std::string>& args);

struct RunResult {
    int exitStatus;
    std::string out;
    std::string err;
    std::vector<FileInfo> written;  // in the order written, each once
};

// Runs `args`, which runRefusal let through. A command that may touch the
// hub holds `hub` while it runs, so that one hub operation runs at a time.
RunResult runInSession(const std::vector<std::string>& args, SessionFiles& files, std::mutex& hub);

}  // namespace ambrix_ir::serve
