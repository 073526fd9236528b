#include "serve/start_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/block_file.h"
#include "errors.h"
#include "files/limits_file.h"
#include "files/tuning_file.h"
#include "trace/read/trace_reader.h"

namespace ambrix_ir::serve {

namespace {

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole trace, read once into a string of its size: a regular file of
// at most the reader's largest size, as the trace commands take. Its lines
// are checked by the index the trace routes make of it before serving.
std::string readTrace(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw badInput(path + ": " + strerror(errno));
    std::string data;
    struct stat status;
    std::string refusal;
    if (fstat(fd, &status) != 0) {
        refusal = strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        refusal = "not a regular file";
    } else if (static_cast<uint64_t>(status.st_size) > trace::kLargestTrace) {
        refusal = "larger than the " + std::to_string(trace::kLargestTrace) + " bytes a trace may have";
    } else {
        data.resize(static_cast<size_t>(status.st_size));
        size_t at = 0;
        while (at < data.size()) {
            ssize_t count = read(fd, &data[at], data.size() - at);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                refusal = count < 0 ? strerror(errno) : "shorter than its size: changed while read";
                break;
            }
            at += static_cast<size_t>(count);
        }
    }
    close(fd);
    if (!refusal.empty()) throw badInput(path + ": " + refusal);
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
