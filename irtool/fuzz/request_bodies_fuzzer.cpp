// The workbench's readers of a request's body, every route's: the JSON
// object, /api/run's arguments, the members the upload and the trace routes
// read. Any body is answered: taken, it nests no deeper than a request may,
// so that the answer's dump cannot run out of stack; refused, it is a 400
// whose message quotes only a bounded part of the body.
#include <stdint.h>
#include <stdlib.h>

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

}  // namespace

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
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
