// The session's files: those named on serve's command line, read once at
// start, and those the page uploads or a command writes. Held in memory
// under plain names; nothing here opens a path the user did not name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file_store.h"

namespace ambrix_ir::serve {

enum class FileKind { Block, Tuning, Limits, Trace, Other };

const char* kindName(FileKind kind);

// What a file holds, from its bytes: a trace when its first line is a trace
// header, a tuning or limits file when it is JSON with that format, a block
// when it reads as a block file.
FileKind sniffKind(const std::string& data);

struct FileInfo {
    std::string name;
    size_t size;
    FileKind kind;
};

// Names are plain: not empty, at most kLongestName bytes, no '/', no
// control character, not led by '.' or '-' (an option). nullopt when
// `name` is one, else why not.
constexpr size_t kLongestName = 100;
std::optional<std::string> nameFault(const std::string& name);

// Whether `data` starts as a trace does: its first line a trace header.
bool isTraceText(const std::string& data);

// The most bytes the files uploaded or written in a session hold together
// unless serve's --max-session says otherwise.
constexpr uint64_t kDefaultSessionLimit = uint64_t(256) << 20;

class SessionFiles : public FileStore {
public:
    // The files uploaded or written (not those named on serve's command
    // line) hold at most `bytes` together.
    void limitTo(uint64_t bytes);
    uint64_t limit() const;
    // How many more bytes the session may take.
    uint64_t room() const;
    // Why `size` more bytes as `name` do not fit (nullopt: more than there
    // is room for, so far).
    std::string fullMessage(const std::string& name, std::optional<uint64_t> size) const;

    // Under `wanted`, or with a suffix when that is taken ("a-2.bin"), as
    // `kind` (sniffKind's). Bad input for a name that is not plain. Bytes
    // in a string are counted against the limit (ApiError 413 past it);
    // shared ones, a file named on serve's command line, are not.
    FileInfo add(const std::string& wanted, std::string data, FileKind kind);
    FileInfo add(const std::string& wanted, FileBytes data, FileKind kind);
    std::vector<FileInfo> list() const;  // by name
    std::optional<FileInfo> info(const std::string& name) const;
    bool remove(const std::string& name);

    FileBytes find(const std::string& name) const override;
    void checkName(const std::string& name) const override;
    // Counted, as an upload is; bad input past the limit.
    void put(const std::string& name, std::string data) override;

private:
    struct Entry {
        FileBytes data;
        FileKind kind;
        bool counted = false;
    };
    static FileInfo about(const std::string& name, const Entry& entry);
    FileInfo add(const std::string& wanted, FileBytes data, FileKind kind, bool counted);
    uint64_t countedAfter(const std::string& name, uint64_t size) const;  // under mutex_

    mutable std::mutex mutex_;
    std::map<std::string, Entry> files_;
    uint64_t limit_ = kDefaultSessionLimit;
    uint64_t counted_ = 0;
};

}  // namespace ambrix_ir::serve
