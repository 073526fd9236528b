/*
 * Turns request bodies into values, or throws an ApiError that says what is wrong. Small bodies
 * are measured for depth, parsed whole by jsonObject and then picked apart by stringMember and
 * runArguments. An upload goes through UploadReader instead, a state machine fed one byte at a
 * time: step moves between states, addText and endText route string contents to the key, the name
 * or the base64 decoder. Its whole position lives in members, so a piece may end anywhere, even
 * inside an escape. Call take for each piece in order, then finish once.
 */
#include "serve/request_bodies.h"

#include <algorithm>
#include <utility>

#include "serve/shown_input.h"

namespace ambrix_ir::serve {

namespace {

// How deep `text` nests arrays and objects, counted outside strings, up to
// one past kDeepestBody: enough to refuse it without reading the rest.
int nesting(std::string_view text) {
    // Brackets inside strings must not count, so quotes and escapes are followed: in {"a":"[[\"["}
    // the depth is 1. Whether brackets pair up is left to the parser.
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
            // The 65th open level ends the scan, and 65 is already enough for jsonObject to
            // refuse.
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
    // Whatever is left is called a string, since a value parsed from JSON can be nothing else
    // here.
    return value.is_null() ? "null" : "a string";
}

}  // namespace

nlohmann::json jsonObject(std::string_view body) {
    if (nesting(body) > kDeepestBody) {
        throw badRequest("the body nests arrays and objects deeper than the " + std::to_string(kDeepestBody) +
                         " levels a request may have");
    }
    // With exceptions off, a syntax error gives a discarded value, which is no object, so bad JSON
    // and a bare array get the same 400.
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
            // The replace handler keeps dump from throwing on bytes that are not UTF-8 while this
            // message is being built.
            throw ApiError{400, std::string("\"args\" holds ") + typeName(arg) + ", " +
                                    shownInput(arg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) +
                                    ", not a string"};
        }
        args.push_back(arg.get<std::string>());
    }
    return args;
}

namespace {

// The longest name an upload's body may carry before it is refused as it
// comes; one past kLongestName is refused afterwards, with the others.
constexpr size_t kLongestUploadName = 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a whole code point, with surrogate pairs already joined. U+00E9 takes the two-byte
// branch: 0xc0 | 3 and 0x80 | 0x29 give c3 a9.
void appendUtf8(std::string& text, unsigned code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

}  // namespace

UploadReader::UploadReader(uint64_t mostBytes, ApiError overLimit, uint64_t expected)
    : mostBytes_(mostBytes), overLimit_(std::move(overLimit)), decoder_(upload_.data) {
    // Four characters of base64 carry three bytes, so a body of 4000 reserves 3000. The cap at
    // mostBytes keeps a huge declared length from reserving more than a file may have; 0 reserves
    // nothing.
    upload_.data.reserve(static_cast<size_t>(std::min(expected / 4 * 3, mostBytes)));
}

void UploadReader::refuse(const std::string& why) const { throw badRequest("the upload's body: " + why); }

void UploadReader::take(std::string_view piece) {
    for (char c : piece) step(c);
    // Checked once per piece, after its bytes are decoded, so the data can pass the limit by what
    // one piece carries before it is refused.
    if (upload_.data.size() > mostBytes_) throw ApiError{overLimit_.status, overLimit_.message, overLimit_.exitStatus};
}

void UploadReader::addText(unsigned code) {
    // Escapes reach the decoder as the characters they mean, so base64 written with "\/" for '/'
    // still decodes. A code of 0x80 or more is refused before the cast to char could cut it down
    // to a valid letter.
    if (member_ == Member::Base64) {
        if (code >= 0x80 || !decoder_.take(static_cast<char>(code))) refuse("\"base64\" is not base64 text");
    } else {
        // Member::None means the string being read is a key; only then is key_ the target.
        std::string& text = member_ == Member::None ? key_ : upload_.name;
        if (text.size() >= kLongestUploadName) refuse("a name or member longer than 4096 bytes");
        appendUtf8(text, code);
    }
}

void UploadReader::endText() {
    // The closing quote is the first point where the decoder can be asked whether the text is
    // complete.
    if (member_ == Member::Base64 && !decoder_.finish()) refuse("\"base64\" is not base64 text");
    if (member_ != Member::None) {
        state_ = State::Next;
        return;
    }
    // A key: which member comes.
    const char* const names[] = {"", "name", "base64", "replace"};
    // The index does three jobs: place in names, slot in seen_ and value of Member. The three must
    // keep the same order, so a new member has to be added to all of them.
    for (int i = 1; i < 4; ++i) {
        if (key_ != names[i]) continue;
        // Strings are built by appending, so a second "name" would run on from the first: "a" and
        // then "b" would give "ab".
        if (seen_[i]) refuse(std::string("\"") + names[i] + "\" twice");
        seen_[i] = true;
        member_ = static_cast<Member>(i);
        state_ = State::Colon;
        return;
    }
    refuse("a member \"" + shownInput(key_) + "\"; an upload has \"name\", \"base64\" and \"replace\"");
}

void UploadReader::startValue(char c) {
    if (member_ == Member::Replace) {
        if (c != 't' && c != 'f') refuse("\"replace\" is not true or false");
        // Assigning the first letter also clears whatever the literal held before.
        literal_ = c;
        state_ = State::Literal;
    } else if (c == '"') {
        state_ = State::Text;
    } else {
        refuse(std::string("\"") + (member_ == Member::Name ? "name" : "base64") + "\" is not a string");
    }
}

void UploadReader::step(char c) {
    switch (state_) {
        case State::Open:
            if (isSpace(c)) return;
            if (c != '{') throw ApiError{400, "the body is not a JSON object"};
            state_ = State::Key;
            return;
        case State::Key:
            if (isSpace(c)) return;
            // Closes an empty object, which finish then refuses for lacking "name". After a comma
            // a key must follow, so {"name":"a",} is refused.
            if (c == '}' && !afterComma_) {
                state_ = State::Done;
                return;
            }
            if (c != '"') refuse("not a JSON object of strings' members");
            // Leaving member_ at the previous value would send the new key's characters into that
            // member.
            key_.clear();
            member_ = Member::None;
            state_ = State::Text;
            return;
        case State::Colon:
            if (isSpace(c)) return;
            if (c != ':') refuse("no ':' after a member's name");
            state_ = State::Value;
            return;
        case State::Value:
            if (!isSpace(c)) startValue(c);
            return;
        case State::Literal:
            // Five letters are enough for "false". In "true}" the brace ends the literal; in
            // "falsey" the y does, and State::Next then refuses it.
            if (c >= 'a' && c <= 'z' && literal_.size() < 5) {
                literal_ += c;
                return;
            }
            if (literal_ != "true" && literal_ != "false") refuse("\"replace\" is not true or false");
            upload_.replace = literal_ == "true";
            state_ = State::Next;
            // The character that ended the literal is not part of it, so it is stepped again: it
            // may be the ',' or '}' that State::Next waits for.
            step(c);
            return;
        case State::Text:
            // After a high surrogate only a backslash may come, so neither a plain character nor
            // the closing quote can leave it pending.
            if (highSurrogate_ != 0 && c != '\\') refuse("a lone surrogate in a string");
            if (c == '"') {
                endText();
            } else if (c == '\\') {
                state_ = State::Escape;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                // The cast matters where char is signed: without it, UTF-8 bytes from 0x80 up
                // would be negative and land here.
                refuse("a control character in a string");
            } else if (member_ == Member::Base64) {
                addText(static_cast<unsigned char>(c));
            } else {
                // Bytes of UTF-8 go through as they are.
                std::string& text = member_ == Member::None ? key_ : upload_.name;
                // Does not go through addText, which would take the byte 0xc3 for U+00C3 and
                // encode it a second time.
                if (text.size() >= kLongestUploadName) refuse("a name or member longer than 4096 bytes");
                text += c;
            }
            return;
        case State::Escape: {
            // Set first, so that a short escape returns straight to the text; 'u' overrides it
            // below.
            state_ = State::Text;
            const char* escapes = "\"\\/bfnrt";
            const char* meant = "\"\\/\b\f\n\r\t";
            // The two strings run in parallel: 'n' at index 5 means the newline at index 5. A
            // pending high surrogate skips the loop, leaving 'u' as the only escape accepted.
            for (int i = 0; escapes[i] != 0 && highSurrogate_ == 0; ++i) {
                if (c == escapes[i]) return addText(static_cast<unsigned char>(meant[i]));
            }
            if (c != 'u') refuse(highSurrogate_ != 0 ? "a lone surrogate in a string" : "a bad escape in a string");
            state_ = State::Unicode;
            unicode_ = 0;
            unicodeDigits_ = 0;
            return;
        }
        case State::Unicode: {
            int digit = hexDigit(c);
            if (digit < 0) refuse("a bad \\u escape in a string");
            unicode_ = (unicode_ << 4) | static_cast<unsigned>(digit);
            if (++unicodeDigits_ < 4) return;
            state_ = State::Text;
            // The first half of a pair is held back, as it is no character by itself.
            if (unicode_ >= 0xd800 && unicode_ < 0xdc00) {
                highSurrogate_ = unicode_;
                return;
            }
            if (unicode_ >= 0xdc00 && unicode_ < 0xe000) {
                if (highSurrogate_ == 0) refuse("a lone surrogate in a string");
                unicode_ = 0x10000 + ((highSurrogate_ - 0xd800) << 10) + (unicode_ - 0xdc00);
            } else if (highSurrogate_ != 0) {
                refuse("a lone surrogate in a string");
            }
            highSurrogate_ = 0;
            return addText(unicode_);
        }
        case State::Next:
            if (isSpace(c)) return;
            if (c == ',') {
                afterComma_ = true;
                state_ = State::Key;
            } else if (c == '}') {
                state_ = State::Done;
            } else {
                refuse("no ',' or '}' after a member");
            }
            return;
        case State::Done:
            if (!isSpace(c)) refuse("more after the object");
            return;
    }
}

Upload UploadReader::finish() {
    // A body that ends inside the literal still has it checked, so "tru" is refused as not true or
    // false. A whole "true" only reaches State::Next, and the next line refuses the unclosed
    // object.
    if (state_ == State::Literal) step(' ');
    if (state_ != State::Done) throw ApiError{400, "the body is not a JSON object"};
    // seen_ is set at the key, but Done cannot be reached without that key's value, so a seen
    // member is a complete one. "replace" may be missing and stays false.
    if (!seen_[1]) throw ApiError{400, "the body has no \"name\" string"};
    if (!seen_[2]) throw ApiError{400, "the body has no \"base64\" string"};
    // Moves the data out, so the reader is spent after this call.
    return std::move(upload_);
}

}  // namespace ambrix_ir::serve
