// The workbench's readers of a request's body, every route's: the JSON
// object, /api/run's arguments, the member the trace routes read, and the
// upload's reader, which takes its body piece by piece. Any body is answered: taken, it nests no deeper than a request may,
// so that the answer's dump cannot run out of stack; refused, it is a 400
// whose message quotes only a bounded part of the body.
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/request_bodies.h"
#include "serve/shown_input.h"

using namespace ambrix_ir::serve;

namespace {

// The deepest nesting of `value`, walked without recursion.
int depthOf(const nlohmann::json& value) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> pending = {{&value, 0}};
    while (!pending.empty()) {
        auto [at, depth] = pending.back();
        pending.pop_back();
        if (!at->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const nlohmann::json& member : *at) pending.emplace_back(&member, depth + 1);
    }
    return deepest;
}

// A refusal's message may hold what the reader says and one quoted part.
constexpr size_t kLongestMessage = 2 * kMostShown + 100;

template <typename Read>
void tryReader(Read read) {
    try {
        read();
    } catch (const ApiError& error) {
        if (error.status != 400 || error.message.empty() || error.message.size() > kLongestMessage) abort();
        if (error.message.find('\0') != std::string::npos) abort();
    }
}

// The upload's reader, which reads a body as it comes: the same answer
// whole and in two pieces cut where the first byte says.
std::optional<Upload> uploadOf(std::string_view body, size_t cut) {
    UploadReader reader(1024, ApiError{413, "over"}, body.size());
    try {
        reader.take(body.substr(0, cut));
        reader.take(body.substr(std::min(cut, body.size())));
        return reader.finish();
    } catch (const ApiError& error) {
        if ((error.status != 400 && error.status != 413) || error.message.size() > kLongestMessage) abort();
        return std::nullopt;
    }
}

void checkUpload(std::string_view body, size_t cut) {
    std::optional<Upload> whole = uploadOf(body, body.size()), pieces = uploadOf(body, cut);
    if (whole.has_value() != pieces.has_value()) abort();
    if (!whole) return;
    if (whole->name != pieces->name || whole->data != pieces->data || whole->replace != pieces->replace) abort();
    if (whole->data.size() > 1024) abort();
}

}  // namespace

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    if (size > 0) checkUpload(body.substr(1), data[0]);
    nlohmann::json object;
    try {
        object = jsonObject(body);
    } catch (const ApiError& error) {
        if (error.status != 400 || error.message.size() > kLongestMessage) abort();
        return 0;
    }
    if (!object.is_object() || depthOf(object) > kDeepestBody) abort();
    // What the answer does with a value it quotes.
    object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    tryReader([&] {
        std::vector<std::string> args = runArguments(object);
        if (args.size() != object["args"].size()) abort();
    });
    for (const char* key : {"name", "base64", "file"}) tryReader([&] { stringMember(object, key); });
    return 0;
}
