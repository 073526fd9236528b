#include "start_files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "block_file.h"
#include "errors.h"
#include "limits_file.h"
#include "tuning_file.h"
#include "trace/trace_reader.h"

namespace ambrix_ir::serve {

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole trace, checked line by line by the trace reader first, which
// also keeps to its largest size; then read whole from the same file.
std::string readTrace(const std::string& path) {
    {
        trace::TraceReader reader(path);
        trace::TraceEvent event;
        if (reader.start()) {
            while (reader.next(event)) {
            }
        }
        if (!reader.ok()) throw badInput(reader.error());
    }
    std::string data;
    FILE* file = fopen(path.c_str(), "rbe");
    if (file == nullptr) throw badInput(path + ": " + strerror(errno));
    char chunk[1 << 16];
    size_t count;
    while ((count = fread(chunk, 1, sizeof(chunk), file)) > 0) {
        data.append(chunk, count);
        if (data.size() > trace::kLargestTrace) break;
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) throw badInput(path + ": read error");
    if (data.size() > trace::kLargestTrace) {
        throw badInput(path + ": larger than the " + std::to_string(trace::kLargestTrace) +
                       " bytes a trace may have");
    }
    return data;
}

// `Error` is what `parse` throws for a file that does not read.
template <typename Error, typename Parse>
void addChecked(const std::string& path, SessionFiles& files, ToolIo& io, Parse parse) {
    std::string data = readInput(path, io);
    try {
        parse(data);
    } catch (const Error& error) {
        throw badInput(path + ": " + error.what());
    }
    FileKind kind = sniffKind(data);
    files.add(baseName(path), std::move(data), kind);
}

}  // namespace

void addStartFiles(const StartFiles& start, SessionFiles& files, ToolIo& io) {
    for (const std::string& path : start.traces) {
        std::string data = readTrace(path);
        files.add(baseName(path), std::move(data), FileKind::Trace);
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
