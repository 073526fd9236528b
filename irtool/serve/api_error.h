// A refusal a route throws, apart from the server so that the readers of a
// request's body (request_bodies.h) throw it too.
#pragma once

#include <string>

#include "core/exit_status.h"

namespace ambrix_ir::serve {

// Answered with `status` and {"error": message}, plus "exitStatus" when it
// is the command line's (kExitBadInput, or kExitHubFailed for the hub).
struct ApiError {
    int status;
    std::string message;
    int exitStatus = kExitOk;  // kExitOk: none to give
};

// ApiError 400 with kExitBadInput: the command line's way to refuse input.
inline ApiError badRequest(const std::string& message) { return {400, message, kExitBadInput}; }

}  // namespace ambrix_ir::serve
