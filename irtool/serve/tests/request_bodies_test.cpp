// The readers of a request's body, over a table of bodies: what each takes,
// and that a refusal quotes no more of a body than a message may.
#include <gtest/gtest.h>

#include <string>

#include "serve/request_bodies.h"
#include "serve/shown_input.h"

namespace ambrix_ir::serve {
namespace {

std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// A body refused by the reader: its message, or "" when it was taken.
template <typename Read>
std::string refusalOf(Read read) {
    try {
        read();
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status, 400) << error.message;
        return error.message;
    }
    return "";
}

TEST(RequestBodies, RunArguments) {
    struct Case {
        const char* name;
        std::string body;
        std::string refusal;  // a part of the message; "" when taken
    };
    const Case cases[] = {
        {"a command line", R"({"args": ["decode", "a.bin"]})", ""},
        {"the deepest nesting taken", R"({"args": ["read"], "x": )" + nested(kDeepestBody - 1, "") + "}", ""},
        {"one level deeper", R"({"args": ["read"], "x": )" + nested(kDeepestBody, "") + "}",
         "deeper than the 64 levels"},
        {"100,000 deep", R"({"args":)" + nested(100000, "") + "}", "deeper than the 64 levels"},
        {"brackets in a string are not nesting", R"({"args": [")" + std::string(1000, '[') + R"("]})", ""},
        {"an escaped quote keeps the string open",
         R"({"args": ["\")" + std::string(1000, '[') + R"("]})", ""},
        {"not JSON", "{\"args\": [", "not a JSON object"},
        {"an array, not an object", R"(["read"])", "not a JSON object"},
        {"no args", R"({"argv": []})", "no \"args\" array"},
        {"a number among them", R"({"args": ["read", 7]})", "\"args\" holds a number, 7, not a string"},
        {"a long value, quoted in part", R"({"args": [{"x": ")" + std::string(5000, 'y') + R"("}]})",
         "\"args\" holds an object, {\"x\":\"yyy"},
    };
    for (const Case& c : cases) {
        std::string message = refusalOf([&] { runArguments(jsonObject(c.body)); });
        if (c.refusal.empty()) {
            EXPECT_EQ(message, "") << c.name;
        } else {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << c.name << ": " << message;
        }
        EXPECT_LE(message.size(), 2 * kMostShown) << c.name;
    }
    EXPECT_EQ(runArguments(jsonObject(R"({"args": ["decode", "a b.bin"]})")),
              (std::vector<std::string>{"decode", "a b.bin"}));
}

TEST(RequestBodies, StringMember) {
    nlohmann::json body = jsonObject(R"({"name": "a.bin", "size": 3})");
    EXPECT_EQ(stringMember(body, "name"), "a.bin");
    EXPECT_EQ(refusalOf([&] { stringMember(body, "size"); }), "the body has no \"size\" string");
    EXPECT_EQ(refusalOf([&] { stringMember(body, "file"); }), "the body has no \"file\" string");
}

TEST(ShownInput, Table) {
    struct Case {
        std::string input;
        std::string shown;
    };
    const Case cases[] = {
        {"a.bin", "a.bin"},
        {"", ""},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\nbreak\x7f", "line\\x0abreak\\x7f"},
        {std::string(kMostShown, 'x'), std::string(kMostShown, 'x')},
        {std::string(kMostShown + 1, 'x'), std::string(kMostShown, 'x') + "... (101 bytes)"},
        {"na\xc3\xafve", "na\xc3\xafve"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownInput(c.input), c.shown) << c.input;
}

}  // namespace
}  // namespace ambrix_ir::serve
