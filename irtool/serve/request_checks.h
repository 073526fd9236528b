// Who may call the workbench: the checks every request passes before it is
// routed, in order (Host, Origin and Sec-Fetch-Site, token, body size), as
// pure functions of what the request says, so that a table tests them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace ambrix_ir::serve {

// What the checks read of a request. Absent headers are nullopt.
struct RequestFacts {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> fetchSite;  // Sec-Fetch-Site
    std::optional<std::string> token;      // X-Ambrix-Token
    std::optional<uint64_t> contentLength;
    size_t hostHeaders = 1;  // how many Host headers it has
};

// What the server is: the address it listens on besides loopback (empty
// for the loopback default), the session's token, and the other names a
// Host header may give it (serve --allow-host: the machine's name as the
// browser reaches it).
struct ServerIdentity {
    std::string listen;
    std::string token;
    std::vector<std::string> allowedHosts = {};
};

struct Refusal {
    int status;  // 400, 403 or 413
    std::string message;
};

constexpr uint64_t kJsonBodyLimit = uint64_t(4) << 20;
constexpr uint64_t kTraceFileLimit = uint64_t(256) << 20;
// An upload carries its file in base64, four characters for three bytes,
// with a little JSON around it.
constexpr uint64_t kUploadBodyLimit = (kTraceFileLimit + 2) / 3 * 4 + 4096;

// The largest body `method` on `path` may carry.
uint64_t bodyLimit(const std::string& method, const std::string& path);

// nullopt: the request may go on to its route.
std::optional<Refusal> refusal(const RequestFacts& request, const ServerIdentity& server);

// Compares in time that depends on the lengths only, so that a wrong token
// tells nothing of the right one.
bool sameToken(const std::string& given, const std::string& expected);

// 32 bytes of the system's random source as 64 hex digits.
std::string newToken();

}  // namespace ambrix_ir::serve
