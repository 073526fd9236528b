// The workbench server: the session (its files, the bus log, the hub's
// lock, the readings sampled, the apply marks), the HTTP server with the checks before every
// route, and the helpers routes answer with. Each group of routes lives in
// a file of its own and registers itself through a RouteGroup.
#pragma once

#include <stdint.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "serve/api_error.h"
#include "serve/guarded_server.h"
#include "serve/hub_log.h"
#include "serve/readings_ring.h"
#include "serve/request_bodies.h"
#include "serve/request_checks.h"
#include "serve/session_files.h"
#include "serve/state_folder.h"

namespace ambrix_ir::serve {

struct AppliedMark {
    double tMs;
    std::string name;
};

class Workbench {
public:
    explicit Workbench(ServerIdentity identity);

    SessionFiles& files() { return files_; }
    HubLog& hubLog() { return log_; }
    ReadingsRing& readings() { return readings_; }
    // Held by every run that may touch the hub: one hub operation at a time.
    std::mutex& hubLock() { return hub_; }
    GuardedServer& http() { return http_; }
    const ServerIdentity& identity() const { return identity_; }

    void markApplied(const std::string& name);
    std::vector<AppliedMark> appliedMarks() const;

    // Where the working set outlives the process; none when serve could
    // not make its folder (it said so, and the bench lives as long as it).
    void keepStateIn(StateFolder folder) { state_ = std::move(folder); }
    const StateFolder* state() const { return state_ ? &*state_ : nullptr; }

private:
    ServerIdentity identity_;
    SessionFiles files_;
    HubLog log_;
    ReadingsRing readings_;
    std::mutex hub_;
    mutable std::mutex marksLock_;
    std::vector<AppliedMark> marks_;
    std::optional<StateFolder> state_;
    GuardedServer http_;
};

using RouteGroup = void (*)(Workbench& workbench);

// A body sent as it is. The server answers on the engineer's own machine or
// through adb forward, where compressing costs more than it saves: Brotli,
// which a browser always asks for, took 135 ms for the plotting library.
// httplib compresses a body it holds, never one it is given by length.
void sendUncompressed(httplib::Response& response, std::string body, const char* contentType);
void sendUncompressed(httplib::Response& response, const unsigned char* data, size_t size,
                      const char* contentType);

// A JSON answer: Content-Type application/json, never cached.
void answer(httplib::Response& response, const nlohmann::json& body, int status = 200);

// The request's Content-Length, when it has one that is a number.
std::optional<uint64_t> contentLength(const httplib::Request& request);

// The request's body as a JSON object (jsonObject), or ApiError 413 over its limit.
nlohmann::json jsonBody(const httplib::Request& request);

}  // namespace ambrix_ir::serve
