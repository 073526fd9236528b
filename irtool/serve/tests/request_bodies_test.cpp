// The readers of a request's body, over a table of bodies: what each takes,
// and that a refusal quotes no more of a body than a message may.
#include <gtest/gtest.h>

#include <string>

#include "serve/request_bodies.h"
#include "serve/shown_input.h"

namespace ambrix_ir::serve {
namespace {

// nested(2, "x") gives "[[x]]"; an empty `inner` still leaves `depth` levels.
std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// A body refused by the reader: its message, or "" when it was taken.
template <typename Read>
std::string refusalOf(Read read) {
    // Exceptions other than ApiError are not caught, so they fail the test instead of passing for
    // a refusal.
    try {
        read();
    } catch (const ApiError& error) {
        // EXPECT rather than ASSERT: the message is still returned after a wrong status, and
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(error.status, 400) << error.message;
        return error.message;
    }
    return "";
}

// Each body goes through jsonObject and then runArguments, and either may refuse it.
TEST(RequestBodies, RunArguments) {
    struct Case {
        const char* name;
        std::string body;
        std::string refusal;  // a part of the message; "" when taken
    };
    // The outer object is itself a level, so kDeepestBody - 1 arrays inside it are the most that
    // is taken, and one more is refused. The 1000 brackets inside strings must not count, even
    // after an escaped quote, which a scanner that ignores backslashes would take for the end of
    // the string.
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
        // Holds for every row, but the one with 5000 'y' bytes is what tests it: the quoted part
        // may fill kMostShown, and as much again is left for the wording around it.
        EXPECT_LE(message.size(), 2 * kMostShown) << c.name;
    }
    // The table looks only at refusals, so the values are checked here: order is kept, and an
    // argument with a space stays one argument.
    EXPECT_EQ(runArguments(jsonObject(R"({"args": ["decode", "a b.bin"]})")),
              (std::vector<std::string>{"decode", "a b.bin"}));
}

// A member of the wrong type and a missing one get the same message, so a caller cannot tell them
// apart by it.
TEST(RequestBodies, StringMember) {
    nlohmann::json body = jsonObject(R"({"name": "a.bin", "size": 3})");
    EXPECT_EQ(stringMember(body, "name"), "a.bin");
    EXPECT_EQ(refusalOf([&] { stringMember(body, "size"); }), "the body has no \"size\" string");
    EXPECT_EQ(refusalOf([&] { stringMember(body, "file"); }), "the body has no \"file\" string");
}

// The upload read whole and a byte at a time: the same answer.
TEST(RequestBodies, Uploads) {
    struct Case {
        const char* name;
        std::string body;
        std::string refusal;  // a part of the message; "" when taken
        Upload taken;
    };
    // `taken` is compared only where `refusal` is empty. In the row with escapes the base64 text
    // unescapes to "AA/A", whose values 0, 0, 63, 0 make the bytes 00 0f c0. In the last row 8
    // characters without padding decode to 6 bytes, one more than the limit of 5 the reader is
    // given.
    const Case cases[] = {
        {"a file", R"({"name": "a.bin", "base64": "AAEC"})", "", {"a.bin", std::string("\0\1\2", 3), false}},
        {"replacing, the members in another order", R"( { "replace" : true , "base64":"AAE=", "name":"b" } )", "",
         {"b", std::string("\0\1", 2), true}},
        {"escapes in the name and the base64", R"({"name": "\u00e9t\u00e9 \"1\".bin", "base64": "AA\/\u0041"})", "",
         {"\xc3\xa9t\xc3\xa9 \"1\".bin", std::string("\0\x0f\xc0", 3), false}},
        {"a surrogate pair", R"({"name": "\ud83d\ude00", "base64": ""})", "", {"\xf0\x9f\x98\x80", "", false}},
        {"a lone surrogate", R"({"name": "\ud83d.bin", "base64": ""})", "a lone surrogate", {}},
        {"no name", R"({"base64": "AAEC"})", "no \"name\" string", {}},
        {"no base64", R"({"name": "a.bin"})", "no \"base64\" string", {}},
        {"a name twice", R"({"name": "a", "name": "b", "base64": ""})", "\"name\" twice", {}},
        {"another member", R"({"name": "a", "base64": "", "owner": "x"})", "a member \"owner\"", {}},
        {"a name that is not a string", R"({"name": 7, "base64": ""})", "\"name\" is not a string", {}},
        {"replace not a boolean", R"({"name": "a", "base64": "", "replace": 1})", "not true or false", {}},
        {"replace misspelt", R"({"name": "a", "base64": "", "replace": tru})", "not true or false", {}},
        {"bad base64", R"({"name": "a", "base64": "AA*C"})", "not base64 text", {}},
        {"base64 of a bad length", R"({"name": "a", "base64": "AAE"})", "not base64 text", {}},
        {"a control character", "{\"name\": \"a\nb\", \"base64\": \"\"}", "a control character", {}},
        {"cut short", R"({"name": "a", "base64": "AAEC")", "not a JSON object", {}},
        {"more after it", R"({"name": "a", "base64": ""} {})", "more after the object", {}},
        {"an array", R"(["a"])", "not a JSON object", {}},
        {"past the limit", R"({"name": "a", "base64": "AAECAwQF"})", "over", {}},
    };
    for (const Case& c : cases) {
        // A byte at a time puts a boundary inside each escape, surrogate pair and group of four
        // base64 characters, so state the reader fails to carry from one take() to the next shows
        // up as a different answer.
        for (size_t piece : {c.body.size(), size_t(1)}) {
            UploadReader reader(5, ApiError{413, "over"}, c.body.size());
            Upload upload;
            std::string message;
            try {
                // Either take() or finish() may throw; the test does not mind which, only that the
                // message and status are the same for both piece sizes.
                for (size_t at = 0; at < c.body.size(); at += piece) reader.take(std::string_view(c.body).substr(at, piece));
                upload = reader.finish();
            } catch (const ApiError& error) {
                message = error.message;
                // The refusal for size is the ApiError handed to the constructor, so its 413 must
                // come back unchanged; a malformed body is a 400.
                EXPECT_EQ(error.status, c.refusal == "over" ? 413 : 400) << c.name;
            }
            std::string how = std::string(c.name) + (piece == 1 ? ", a byte at a time" : ", whole");
            if (c.refusal.empty()) {
                EXPECT_EQ(message, "") << how;
                EXPECT_EQ(upload.name, c.taken.name) << how;
                EXPECT_EQ(upload.data, c.taken.data) << how;
                EXPECT_EQ(upload.replace, c.taken.replace) << how;
            } else {
                EXPECT_NE(message.find(c.refusal), std::string::npos) << how << ": " << message;
            }
        }
    }
}

// `count` DEL bytes as a message shows them.
std::string escapes(size_t count) {
    // Four characters for each byte, so escapes(25) is 100 characters long.
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "\\x7f";
    return text;
}

// The cap is on the shown form, while the count after the dots is of the input's bytes. 100 DEL
// bytes therefore show 25 escapes and still say 100 bytes. Exactly 100 plain bytes get no suffix,
// and 101 do. Bytes from 0x80 up pass through as they are, which keeps UTF-8 text readable.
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
        {std::string(kMostShown, '\x7f'), escapes(kMostShown / 4) + "... (100 bytes)"},
        {"na\xc3\xafve", "na\xc3\xafve"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownInput(c.input), c.shown) << c.input;
}

}  // namespace
}  // namespace ambrix_ir::serve
