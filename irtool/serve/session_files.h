// The session's files: those named on serve's command line, read once at
// start, and those the page uploads or a command writes. Held in memory
// under plain names; nothing here opens a path the user did not name.
#pragma once

#include <stddef.h>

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

class SessionFiles : public FileStore {
public:
    // Under `wanted`, or with a suffix when that is taken ("a-2.bin"), as
    // `kind` (sniffKind's). Bad input for a name that is not plain.
    FileInfo add(const std::string& wanted, std::string data, FileKind kind);
    FileInfo add(const std::string& wanted, FileBytes data, FileKind kind);
    std::vector<FileInfo> list() const;  // by name
    std::optional<FileInfo> info(const std::string& name) const;
    bool remove(const std::string& name);

    FileBytes find(const std::string& name) const override;
    void checkName(const std::string& name) const override;
    void put(const std::string& name, std::string data) override;

private:
    struct Entry {
        FileBytes data;
        FileKind kind;
    };
    static FileInfo about(const std::string& name, const Entry& entry);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> files_;
};

}  // namespace ambrix_ir::serve
