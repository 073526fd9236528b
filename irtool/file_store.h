// Files held in memory under plain names, in place of the file system: what
// the tool's commands read and write when they run inside `ambrix-ir serve`.
#pragma once

#include <memory>
#include <string>

namespace ambrix_ir {

class FileStore {
public:
    virtual ~FileStore() = default;
    // The file's bytes, shared so that a reader keeps them however the store
    // changes meanwhile; nullptr when no file has that name.
    virtual std::shared_ptr<const std::string> find(const std::string& name) const = 0;
    // Throws the tool's bad-input error for a name no file may have.
    virtual void checkName(const std::string& name) const = 0;
    // Makes or replaces the file `name`, after checkName.
    virtual void put(const std::string& name, std::string data) = 0;
};

}  // namespace ambrix_ir
