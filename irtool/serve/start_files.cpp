#include "serve/start_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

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

// A file mapped read-only, unmapped with its last pointer.
struct Mapped {
    void* base = MAP_FAILED;
    size_t size = 0;
    std::string_view view;
    Mapped() = default;
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    ~Mapped() {
        if (base != MAP_FAILED) munmap(base, size);
    }
};

// The whole trace, mapped read-only rather than read: the workbench holds
// its index, and the kernel its pages, which it may drop and read again.
// A regular file, as the trace commands take. The file must not be cut
// shorter in place while served (replaced or deleted, it stays as it was).
// Its lines are checked by the index the trace routes make of it before
// serving.
FileBytes mapTrace(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw badInput(path + ": " + strerror(errno));
    auto mapped = std::make_shared<Mapped>();
    struct stat status;
    std::string refusal;
    if (fstat(fd, &status) != 0) {
        refusal = strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        refusal = "not a regular file";
    } else if (static_cast<uint64_t>(status.st_size) > SIZE_MAX) {
        refusal = "larger than this machine's address space";
    } else if (status.st_size > 0) {
        mapped->size = static_cast<size_t>(status.st_size);
        mapped->base = mmap(nullptr, mapped->size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped->base == MAP_FAILED) {
            refusal = strerror(errno);
        } else {
            // Read once from start to end by the index.
            madvise(mapped->base, mapped->size, MADV_SEQUENTIAL);
            mapped->view = std::string_view(static_cast<const char*>(mapped->base), mapped->size);
        }
    }
    close(fd);
    if (!refusal.empty()) throw badInput(path + ": " + refusal);
    return FileBytes(mapped, &mapped->view);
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
    // Named on the command line: not counted against the session's limit.
    files.add(baseName(path), heldBytes(std::move(data)), kind);
}

}  // namespace

void addStartFiles(const StartFiles& start, SessionFiles& files, ToolIo& io) {
    for (const std::string& path : start.traces) {
        files.add(baseName(path), mapTrace(path), FileKind::Trace);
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
