// The workbench's own readers of what a request says: the checks before
// every route, the names of session files and the base64 of uploads. Any
// input is answered, and never so that an API call without the session's
// token, or a name that could leave the session, gets through.
//
// The input: a byte of flags (which headers are there, and whether the
// server listens beyond loopback), then newline-separated fields: method,
// path, Host, Origin, Sec-Fetch-Site, token, file name, base64 text.
#include <stdint.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/base64.h"
#include "serve/request_checks.h"
#include "serve/session_files.h"

using namespace ambrix_ir::serve;

namespace {

const std::string kToken(64, 'a');

std::vector<std::string> fields(std::string_view text) {
    std::vector<std::string> out;
    while (out.size() < 7) {
        size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(end + 1);
        }
    }
    out.emplace_back(text);
    return out;
}

void checkRequest(uint8_t flags, const std::vector<std::string>& f) {
    RequestFacts facts;
    facts.method = f[0];
    facts.path = f[1];
    if (flags & 1) facts.host = f[2];
    if (flags & 2) facts.origin = f[3];
    if (flags & 4) facts.fetchSite = f[4];
    if (flags & 8) facts.token = (flags & 16) ? kToken : f[5];
    if (flags & 32) facts.contentLength = f[7].size() * 4099u;
    if (flags & 128) facts.hostHeaders = 2;
    ServerIdentity server{(flags & 64) ? "192.168.7.2" : "", kToken};
    std::optional<Refusal> refused = refusal(facts, server);
    if (refused) {
        if (refused->status != 400 && refused->status != 403 && refused->status != 413) abort();
        if (refused->message.empty()) abort();
        return;
    }
    // Let through: an API call carried the very token, and one named Host.
    if (!facts.host || facts.hostHeaders != 1) abort();
    if (facts.path.compare(0, 5, "/api/") == 0 && facts.token != kToken) abort();
    if (facts.contentLength && *facts.contentLength > bodyLimit(facts.method, facts.path)) abort();
}

void checkName(const std::string& name) {
    if (nameFault(name)) return;
    if (name.empty() || name.size() > kLongestName || name[0] == '.' || name[0] == '-') abort();
    for (char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) abort();
    }
}

void checkBase64(const std::string& text) {
    std::optional<std::string> bytes = decodeBase64(text);
    if (!bytes) return;
    if (text.size() % 4 != 0) abort();
    size_t padding = 0;
    if (text.size() >= 2) {
        padding = static_cast<size_t>(text[text.size() - 1] == '=') + static_cast<size_t>(text[text.size() - 2] == '=');
    }
    if (bytes->size() != text.size() / 4 * 3 - padding) abort();
}

}  // namespace

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> f = fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    checkRequest(data[0], f);
    checkName(f[6]);
    checkBase64(f[7]);
    return 0;
}
