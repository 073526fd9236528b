/*
 * Loads the files named at start into the session: traces are mapped first, then the tuning,
 * limits and block files are read, parsed as a check and stored as raw bytes. What the parsers
 * return is dropped. The first bad file throws, and those added before it stay in the session.
 */
#include "serve/start_files.h"

#include <memory>

#include "files/block_file.h"
#include "errors.h"
#include "files/limits_file.h"
#include "files/tuning_file.h"
#include "serve/mapped_file.h"
#include "trace/read/trace_reader.h"

namespace ambrix_ir::serve {

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `Error` is what `parse` throws for a file that does not read.
template <typename Error, typename Parse>
void addChecked(const std::string& path, SessionFiles& files, ToolIo& io, Parse parse) {
    std::string data = readInput(path, io);
    try {
        parse(data);
    } catch (const Error& error) {
        // Only `Error` gains the path in front; another exception from `parse` passes through
        // unchanged.
        throw badInput(path + ": " + error.what());
    }
    // Taken before the move below, which gives the bytes away.
    FileKind kind = sniffKind(data);
    // Named on the command line: not counted against the session's limit.
    files.add(baseName(path), heldBytes(std::move(data)), kind);
}

}  // namespace

void addStartFiles(const StartFiles& start, SessionFiles& files, ToolIo& io) {
    for (const std::string& path : start.traces) {
        files.add(baseName(path), mapFile(path), FileKind::Trace);
    }
    if (!start.tuning.empty()) {
        addChecked<TuningFileError>(start.tuning, files, io, [](const std::string& data) { parseTuningFile(data); });
    }
    if (!start.limits.empty()) {
        addChecked<LimitsFileError>(start.limits, files, io, [](const std::string& data) { parseLimitsFile(data); });
    }
    if (!start.block.empty()) {
        addChecked<BlockFileError>(start.block, files, io, [](const std::string& data) { parseBlockFile(data); });
    }
}

}  // namespace ambrix_ir::serve
