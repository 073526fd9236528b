// The tuning fuzzer's dictionary, one libFuzzer entry a line, from the
// tables the reader itself uses: every key a tuning file may hold, and the
// values and JSON around them that reach its refusals.
#include <stdio.h>

#include <string>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"
#include "files/limits_file.h"
#include "files/readings.h"
#include "files/tuning_file.h"

using namespace ambrix_ir;

namespace {

// An entry as libFuzzer reads it: quoted, with \" \\ and \xNN.
void entry(const std::string& text) {
    std::string line = "\"";
    for (char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02x", c);
            line += escaped;
        } else {
            line += static_cast<char>(c);
        }
    }
    puts((line + "\"").c_str());
}

void key(const char* name) {
    entry(std::string("\"") + name + "\":");
}

}  // namespace

int main() {
    for (const char* name : {kFormatKey, kFormatVersionKey, kTuningVersionKey, kHeaderKey, kBytesKey}) {
        key(name);
    }
    entry(std::string("\"") + kTuningFormatName + "\"");
    // The limits file reads the same members, with its own keys and words.
    for (const char* name : {kHubKey, kNoteKey, "channels", "order", "min", "max", "severity", "low",
                             "high", "readings", "mean", "spread"}) {
        key(name);
    }
    for (const std::string& reading : readingNames()) key(reading.c_str());
    for (const char* word : {"\"ambrix-ir-limits\"", "\"error\"", "\"warning\"", "\"kovish\"",
                             "\"stm401\"", "\"channels.mSwipeCompleteLevel1Threshold\""}) {
        entry(word);
    }
    for (const char* channel : kChannelMembers) key(channel);
    for (const TuningMember& member : kLedMembers) key(member.javaName);
    for (const TuningMember& member : kGlobalMembers) key(member.javaName);
    for (const HeaderField& field : kHeaderFields) key(field.name);
    // Values at the edges of the checks, and the shapes of bad values: deep
    // nesting, a NUL, one byte named in decimal, octal-looking and hex.
    for (const char* value : {"\"0x\"", "\"0x25\"", "\"037\"", "\"37\"", "\"254\"", "2147483648",
                              "-2147483649", "4294967296", "1e400", "2.0", "\"\\u0000\"", "[[[[[[[[",
                              "]]]]]]]]", "{\"a\":{\"a\":", "}}", "true", "null"}) {
        entry(value);
    }
    entry(std::string(1, '\0'));
    return 0;
}
