/*
 * Reads and writes plan files, which pair the block read from a hub with the block to write to it.
 * parsePlanFile checks each key as it meets it, then that no key is absent, and last that the two
 * blocks share a known version; the first problem found ends the parse with a PlanFileError.
 * formatPlanFile is its inverse: hexDigits writes the digits that block reads back, and
 * planTimeNow gives a time in the shape madeAt accepts. One key table, kKeys, serves both
 * directions.
 */
#include "files/plan_file.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "files/json_text.h"
#include "names.h"
#include "numbers.h"
#include "suggest.h"

namespace ambrix_ir {

namespace {

using nlohmann::json;

constexpr size_t kBlockDigits = 2 * kIrConfigSize;
// A file name, not a file's contents: a page's worth is more than enough.
constexpr size_t kMaxTuningName = 4096;

// Does three jobs: the keys a plan must have, the candidates for a spelling suggestion, and the
// order of the written file. "write" has to stay last, because formatPlanFile leaves out the comma
// after that key by name. A key added here also needs a branch in parsePlanFile and an entry in
// formatPlanFile's document.
const char* const kKeys[] = {"format", "formatVersion", "hub", "tuning", "madeAt", "read", "write"};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw PlanFileError(where + ": " + what);
}

// The result refers to the string inside `value`, so it is good only while the parsed document
// lives; callers that keep it make a copy.
const std::string& text(const json& value, const std::string& where, const char* expected) {
    if (!value.is_string()) fail(where, shown(value) + " is " + typeName(value) + "; expected " + expected);
    return value.get_ref<const std::string&>();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

stm401_ir_config block(const json& value, const std::string& where) {
    const std::string& digits = text(value, where, "the block as 510 hex digits");
    // With the length settled first, the loop below fills each of the 255 bytes, which matters
    // because `config` starts without values.
    if (digits.size() != kBlockDigits) {
        fail(where, std::to_string(digits.size()) + " characters; a block is " +
                        std::to_string(kIrConfigSize) + " bytes, " + std::to_string(kBlockDigits) +
                        " hex digits");
    }
    stm401_ir_config config;
    uint8_t* bytes = blockBytes(&config);
    for (size_t i = 0; i < kBlockDigits; ++i) {
        int digit = hexDigit(digits[i]);
        if (digit < 0) {
            fail(where, "character " + std::to_string(i + 1) + " is " +
                            quotedText(digits.substr(i, 1)) + ", not a hex digit");
        }
        // The even digit sets the whole byte and the odd one fills its low half: "2c" gives 0x20,
        // then 0x20 | 0x0c = 0x2c. Swapping the two steps would read a byte not yet set.
        bytes[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : bytes[i / 2] | digit);
    }
    return config;
}

// "2027-01-04T15:20:31Z": what planTimeNow writes, and nothing looser.
std::string madeAt(const json& value, const std::string& where) {
    const std::string& time = text(value, where, "a UTC time, 2027-01-04T15:20:31Z");
    const char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    bool shaped = time.size() == sizeof pattern - 1;
    for (size_t i = 0; shaped && i < time.size(); ++i) {
        shaped = pattern[i] == 'd' ? time[i] >= '0' && time[i] <= '9' : time[i] == pattern[i];
    }
    // Called only once `shaped` is true, since the || below stops at !shaped; std::stoi would
    // otherwise throw its own exception on text that is not digits. Seconds may be 60, for a leap
    // second.
    auto number = [&](size_t at, size_t width) { return std::stoi(time.substr(at, width)); };
    if (!shaped || number(5, 2) < 1 || number(5, 2) > 12 || number(8, 2) < 1 || number(8, 2) > 31 ||
        number(11, 2) > 23 || number(14, 2) > 59 || number(17, 2) > 60) {
        fail(where, quotedText(time) + " is not a UTC time like 2027-01-04T15:20:31Z");
    }
    return time;
}

std::string hexDigits(const stm401_ir_config& config) {
    static const char digits[] = "0123456789abcdef";
    const uint8_t* bytes = blockBytes(&config);
    std::string text;
    text.reserve(kBlockDigits);
    for (size_t i = 0; i < kIrConfigSize; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

}  // namespace

Plan parsePlanFile(std::string_view contents) {
    Plan plan;
    std::vector<std::string> seen;
    try {
        if (contents.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            throw PlanFileError("empty file, expected a plan file (JSON)");
        }
        json document = parseStrictly(contents);
        // nlohmann's lexer takes a zero byte as the end of input, so a parse that succeeds does
        // not show that the text has none. The search covers the whole contents and names the
        // first one's position, counted from 0.
        size_t nul = contents.find('\0');
        if (nul != std::string_view::npos) {
            throw PlanFileError("not text: byte " + std::to_string(nul) + " is 0x00");
        }
        if (!document.is_object()) {
            throw PlanFileError("a plan file is a JSON object, not " + std::string(typeName(document)));
        }
        // nlohmann::json keeps object keys sorted, so with several bad keys the one reported is
        // first by name, not first in the file. "format" and "formatVersion" are therefore judged
        // before "hub", "read" and the rest of the known keys.
        for (const auto& [key, value] : document.items()) {
            if (key == "format") {
                if (value != kPlanFormatName) fail(key, shown(value) + " is not " + quotedText(kPlanFormatName));
            } else if (key == "formatVersion") {
                if (integer(value, key, 0, INT64_MAX, "0 and up") != kPlanFormatVersion) {
                    fail(key, shown(value) + " is not known; this tool reads version " +
                                  std::to_string(kPlanFormatVersion));
                }
            } else if (key == "hub") {
                const std::string& name = text(value, key, "stm401 or kovish");
                plan.hub = hubKindNamed(name);
                if (plan.hub == HubKind::None) {
                    fail(key, quotedText(name) + " is not a hub (stm401 or kovish)" +
                                  didYouMean(name, {"stm401", "kovish"}));
                }
            } else if (key == "tuning") {
                plan.tuning = text(value, key, "the tuning file's name");
                if (plan.tuning.empty() || plan.tuning.size() > kMaxTuningName) {
                    fail(key, "a file name of 1 to " + std::to_string(kMaxTuningName) + " characters");
                }
            } else if (key == "madeAt") {
                plan.madeAt = madeAt(value, key);
            } else if (key == "read") {
                plan.read = block(value, key);
            } else if (key == "write") {
                plan.write = block(value, key);
            } else {
                fail(quotedText(key, 80), "not a key of a plan file (format, formatVersion, hub, "
                                          "tuning, madeAt, read, write)" +
                                              didYouMean(key, {std::begin(kKeys), std::end(kKeys)}));
            }
            seen.push_back(key);
        }
    } catch (const TuningFileError& error) {
        // The JSON helpers shared with tuning files report through TuningFileError; rethrowing its
        // message leaves callers one type to catch. A PlanFileError thrown above is not a
        // TuningFileError and passes through as it is.
        throw PlanFileError(error.what());
    }
    // This has to come before the version checks: Plan gives `read` and `write` no initial values,
    // so their config_version means something only once both keys have been seen. Of several
    // absent keys, the first in kKeys is named.
    for (const char* key : kKeys) {
        if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
            throw PlanFileError(std::string("no \"") + key + "\"");
        }
    }
    int version = plan.read.config_version;
    if (!isKnownVersion(version)) {
        fail("read", "a block of version " + std::to_string(version) + "; a plan holds a block of "
                     "version 6 or 7");
    }
    // `read` is already known to be version 6 or 7, so equality is enough to bound `write` as
    // well.
    if (plan.write.config_version != version) {
        fail("write", "a block of version " + std::to_string(plan.write.config_version) +
                          ", but the block read is version " + std::to_string(version));
    }
    return plan;
}

std::string formatPlanFile(const Plan& plan) {
    json document = {{"format", kPlanFormatName}, {"formatVersion", kPlanFormatVersion},
                     {"hub", hubName(plan.hub)},  {"tuning", plan.tuning},
                     {"madeAt", plan.madeAt},     {"read", hexDigits(plan.read)},
                     {"write", hexDigits(plan.write)}};
    // In the order parsePlanFile documents, one key a line.
    std::string text = "{\n";
    // Dumping the document whole would sort the keys by name, so each is looked up in kKeys order.
    // dump() quotes and escapes the strings, and throws if the tuning name is not valid UTF-8.
    for (const char* key : kKeys) {
        text += std::string("  \"") + key + "\": " + document[key].dump() +
                (std::string(key) == "write" ? "\n" : ",\n");
    }
    return text + "}\n";
}

std::string planTimeNow() {
    time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    // The formatted time takes 20 characters and a terminating zero, well within the 32.
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace ambrix_ir
