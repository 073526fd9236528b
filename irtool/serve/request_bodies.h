// The readers of a request's JSON body, apart from the server so that a
// table and a fuzzer try them: each answers a body it takes or throws
// ApiError 400, whose message quotes at most kMostShown bytes of it.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "serve/api_error.h"
#include "serve/base64.h"

namespace ambrix_ir::serve {

// The deepest nesting of arrays and objects a body may have. The API's
// bodies nest two levels; a deeper one is refused before it is parsed, so
// that nothing that recurses over a value (a dump, a copy) runs out of stack.
constexpr int kDeepestBody = 64;

// The body as a JSON object.
nlohmann::json jsonObject(std::string_view body);

// A member of a body of the wanted type.
std::string stringMember(const nlohmann::json& body, const char* key);

// /api/run's {"args": [...]}: the command line, every argument a string.
std::vector<std::string> runArguments(const nlohmann::json& body);

struct Upload {
    std::string name;
    std::string data;
    bool replace = false;
};

// POST /api/files's {"name": "a.bin", "base64": "...", "replace": true}
// ("replace" optional, no other member) read as it comes: the file is
// decoded from its base64 as each piece arrives, so that the body is never
// held whole, nor the file twice.
class UploadReader {
public:
    // `mostBytes`: the largest file it may carry; one larger is refused
    // with `overLimit` as soon as it passes it. `expected`: the body's
    // length when it is known, to size the file once.
    UploadReader(uint64_t mostBytes, ApiError overLimit, uint64_t expected);

    void take(std::string_view piece);
    // After the last piece.
    Upload finish();

private:
    enum class State { Open, Key, Colon, Value, Literal, Text, Escape, Unicode, Next, Done };
    enum class Member { None, Name, Base64, Replace };
    void step(char c);
    void startValue(char c);
    void endText();
    void addText(unsigned code);
    [[noreturn]] void refuse(const std::string& why) const;

    uint64_t mostBytes_;
    ApiError overLimit_;
    Upload upload_;
    Base64Decoder decoder_;
    State state_ = State::Open;
    bool afterComma_ = false;
    Member member_ = Member::None;
    std::string key_, literal_;
    bool seen_[4] = {false, false, false, false};
    unsigned unicode_ = 0, highSurrogate_ = 0;
    int unicodeDigits_ = 0;
};

}  // namespace ambrix_ir::serve
