// The readers of a request's JSON body, apart from the server so that a
// table and a fuzzer try them: each answers a body it takes or throws
// ApiError 400, whose message quotes at most kMostShown bytes of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "serve/api_error.h"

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

}  // namespace ambrix_ir::serve
