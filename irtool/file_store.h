// Files held in memory under plain names, in place of the file system: what
// the tool's commands read and write when they run inside `ambrix-ir serve`.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ambrix_ir {

// A file's bytes, shared: a view whose owner (the text in memory, or the
// file mapped read-only) lives as long as the last pointer to it.
using FileBytes = std::shared_ptr<const std::string_view>;

inline FileBytes heldBytes(std::string data) {
    struct Held {
        std::string text;
        std::string_view view;
    };
    auto held = std::make_shared<Held>();
    held->text = std::move(data);
    held->view = held->text;
    return FileBytes(held, &held->view);
}

class FileStore {
public:
    virtual ~FileStore() = default;
    // The file's bytes, shared so that a reader keeps them however the store
    // changes meanwhile; nullptr when no file has that name.
    virtual FileBytes find(const std::string& name) const = 0;
    // Throws the tool's bad-input error for a name no file may have.
    virtual void checkName(const std::string& name) const = 0;
    // Makes or replaces the file `name`, after checkName.
    virtual void put(const std::string& name, std::string data) = 0;
};

}  // namespace ambrix_ir
