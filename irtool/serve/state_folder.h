// Serve's own folder, which outlives the process: the page's working set,
// so that a reload or a restarted server gives it back, and the address of
// the server running now, so that `serve --address` prints it again for a
// page that lost its token. Mode 0700, its files 0600, each replaced whole.
#pragma once

#include <optional>
#include <utility>
#include <string>

namespace ambrix_ir::serve {

// Beside the simulated hub's state file when AMBRIX_SIM_STATE names one
// ("FILE.serve"), so a bench on a simulated hub stays with that hub; else
// $XDG_CACHE_HOME/ambrix-ir/serve, or ~/.cache/ambrix-ir/serve.
std::string defaultStateFolder();

class StateFolder {
public:
    explicit StateFolder(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // Makes the folder (and its parents) and takes it to 0700; throws a
    // ToolError naming the path when it cannot.
    void prepare() const;
    // `name`'s bytes written beside it and renamed over it, mode 0600:
    // no reader finds half of one. Throws a ToolError when it cannot.
    void write(const std::string& name, const std::string& data) const;
    std::optional<std::string> read(const std::string& name) const;
    void remove(const std::string& name) const;

private:
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string path_;
};

}  // namespace ambrix_ir::serve
