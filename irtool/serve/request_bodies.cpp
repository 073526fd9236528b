#include "serve/request_bodies.h"

#include <algorithm>

#include "serve/shown_input.h"

namespace ambrix_ir::serve {

namespace {

// How deep `text` nests arrays and objects, counted outside strings, up to
// one past kDeepestBody: enough to refuse it without reading the rest.
int nesting(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kDeepestBody) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

const char* typeName(const nlohmann::json& value) {
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    return value.is_null() ? "null" : "a string";
}

}  // namespace

nlohmann::json jsonObject(std::string_view body) {
    if (nesting(body) > kDeepestBody) {
        throw badRequest("the body nests arrays and objects deeper than the " + std::to_string(kDeepestBody) +
                         " levels a request may have");
    }
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) throw ApiError{400, "the body is not a JSON object"};
    return parsed;
}

std::string stringMember(const nlohmann::json& body, const char* key) {
    auto found = body.find(key);
    if (found == body.end() || !found->is_string()) {
        throw ApiError{400, std::string("the body has no \"") + key + "\" string"};
    }
    return found->get<std::string>();
}

std::vector<std::string> runArguments(const nlohmann::json& body) {
    auto found = body.find("args");
    if (found == body.end() || !found->is_array()) throw ApiError{400, "the body has no \"args\" array"};
    std::vector<std::string> args;
    for (const nlohmann::json& arg : *found) {
        if (!arg.is_string()) {
            throw ApiError{400, std::string("\"args\" holds ") + typeName(arg) + ", " +
                                    shownInput(arg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) +
                                    ", not a string"};
        }
        args.push_back(arg.get<std::string>());
    }
    return args;
}

}  // namespace ambrix_ir::serve
