// How a command stops: an exit status and a message that names the file,
// member or byte and what was expected.
#pragma once

#include <stdexcept>
#include <string>

#include "core/exit_status.h"

namespace ambrix_ir {

class ToolError : public std::runtime_error {
public:
    ToolError(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

inline ToolError badInput(const std::string& message) {
    return ToolError(kExitBadInput, message);
}

inline ToolError hubFailed(const std::string& message) {
    return ToolError(kExitHubFailed, message);
}

}  // namespace ambrix_ir
