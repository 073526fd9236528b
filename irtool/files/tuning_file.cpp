#include "files/tuning_file.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/json_text.h"
#include "names.h"
#include "numbers.h"
#include "suggest.h"

namespace ambrix_ir {

using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw TuningFileError(where + ": " + what);
}

constexpr size_t kShownLength = 40;

// Appends the compact JSON text of `value` until `text` is longer than
// `limit`. A value may nest as deep as the parser lets it, far deeper than
// the stack goes; each level adds a character, so the limit bounds the walk.
void preview(const json& value, std::string& text, size_t limit) {
    if (text.size() > limit) return;
    auto quoted = [&](const std::string& string) {
        json cut = string.substr(0, limit + 1);
        text += cut.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    switch (value.type()) {
        case json::value_t::object: {
            text += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (text.size() > limit) return;
                if (!first) text += ',';
                first = false;
                quoted(key);
                text += ':';
                preview(member, text, limit);
            }
            text += '}';
            return;
        }
        case json::value_t::array: {
            text += '[';
            bool first = true;
            for (const json& element : value) {
                if (text.size() > limit) return;
                if (!first) text += ',';
                first = false;
                preview(element, text, limit);
            }
            text += ']';
            return;
        }
        case json::value_t::string:
            quoted(value.get_ref<const std::string&>());
            return;
        default:
            text += value.dump();
            return;
    }
}

}  // namespace

std::string shown(const json& value) {
    std::string text;
    preview(value, text, kShownLength);
    return text.size() > kShownLength ? text.substr(0, kShownLength) + "..." : text;
}

const char* typeName(const json& value) {
    switch (value.type()) {
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::null: return "null";
        case json::value_t::number_float: return "a float";
        default: return "a number";
    }
}

int64_t integer(const json& value, const std::string& where, int64_t low, int64_t high,
                const char* range) {
    std::optional<int64_t> number;
    if (value.is_number_integer() && value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        if (u <= static_cast<uint64_t>(INT64_MAX)) number = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
            fail(where, shown(value) + " is a string; expected a number or a \"0x...\" string");
        }
        number = parseNumber(text);
        if (!number) fail(where, shown(value) + " is not a hex number");
    } else {
        fail(where, shown(value) + " is " + typeName(value) +
                        "; expected an integer (a number or a \"0x...\" string)");
    }
    if (!number || *number < low || *number > high) {
        fail(where, shown(value) + " is outside " + range);
    }
    return *number;
}

namespace {

int32_t javaInt(const json& value, const std::string& where) {
    return static_cast<int32_t>(
        integer(value, where, INT32_MIN, INT32_MAX, "a Java int (-2147483648 to 2147483647)"));
}

const json& object(const json& value, const std::string& where) {
    if (!value.is_object()) {
        fail(where, shown(value) + " is " + typeName(value) + "; expected an object");
    }
    return value;
}

void readChannel(const json& members, size_t channel, TuningFile& file) {
    const std::string channelName = kChannelMembers[channel];
    for (const auto& [key, value] : object(members, channelName).items()) {
        std::string where = channelName + "." + key;
        int m = findLedMember(key);
        if (m < 0) {
            fail(quotedText(where, 80),
                 "unknown member of an LED channel" + didYouMean(key, ledMemberNames()));
        }
        file.values[channelValueIndex(channel, static_cast<size_t>(m))] = javaInt(value, where);
    }
}

void readHeader(const json& fields, TuningFile& file) {
    for (const auto& [key, value] : object(fields, kHeaderKey).items()) {
        std::string where = std::string(kHeaderKey) + "." + key;
        int h = findHeaderField(key);
        if (h < 0) {
            fail(quotedText(where, 80), "unknown header field" + didYouMean(key, headerFieldNames()));
        }
        size_t index = static_cast<size_t>(h);
        if (isVersionField(index)) {
            fail(where, "the version byte is the tuning version; give it as \"tuningVersion\"");
        }
        int64_t high = (int64_t{1} << (8 * kHeaderFields[index].width)) - 1;
        std::string range = "0 to " + hex(static_cast<uint64_t>(high), kHeaderFields[index].width);
        file.header[index] = static_cast<uint32_t>(integer(value, where, 0, high, range.c_str()));
    }
}

void readBytes(const json& bytes, TuningFile& file) {
    // "37", "037" and "0x25" are different keys for one byte.
    std::string keyOf[kIrConfigSize];
    for (const auto& [key, value] : object(bytes, kBytesKey).items()) {
        std::string where = std::string(kBytesKey) + "." + key;
        std::optional<int64_t> offset = parseNumber(key);
        if (!offset || *offset < static_cast<int64_t>(kHeaderSize) ||
            *offset >= static_cast<int64_t>(kIrConfigSize)) {
            fail(quotedText(where, 80), "not a byte offset from 10 to 254");
        }
        size_t byte = static_cast<size_t>(*offset);
        if (file.bytes[byte]) {
            fail(quotedText(where, 80), "byte " + std::to_string(byte) + " named twice, also as " +
                                            quotedText(keyOf[byte], 80));
        }
        keyOf[byte] = key;
        file.bytes[byte] = static_cast<uint8_t>(integer(value, where, 0, 255, "0 to 255"));
    }
}

}  // namespace

json parseStrictly(std::string_view text) {
    struct Open {
        std::set<std::string> keys;
        std::string name;
    };
    std::vector<Open> open;
    std::string lastKey;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open.push_back({{}, open.empty() ? "" : lastKey});
                break;
            case json::parse_event_t::object_end:
                open.pop_back();
                break;
            case json::parse_event_t::key:
                lastKey = parsed.get<std::string>();
                if (!open.back().keys.insert(lastKey).second) {
                    std::string where = open.back().name.empty() ? "" : " in " + open.back().name;
                    throw TuningFileError("duplicate key " + quotedText(lastKey, 80) + where);
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), callback);
    } catch (const json::exception& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ...", or
        // out_of_range for a number beyond a double.
        std::string message = error.what();
        size_t start = message.find("] ");
        throw TuningFileError("not JSON: " +
                              (start == std::string::npos ? message : message.substr(start + 2)));
    }
}

size_t TuningFile::givenValues() const {
    size_t count = 0;
    for (const auto& value : values) count += value.has_value() ? 1u : 0u;
    return count;
}

bool TuningFile::hasBlockBytes() const {
    for (const auto& field : header) {
        if (field) return true;
    }
    for (const auto& byte : bytes) {
        if (byte) return true;
    }
    return false;
}

TuningFile parseTuningFile(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw TuningFileError("empty file, expected a tuning file (JSON)");
    }
    json document = parseStrictly(text);
    // The parser takes a NUL outside a string for the end of the input, so
    // a document it accepted may have more after one.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        throw TuningFileError("not text: byte " + std::to_string(nul) +
                              " is 0x00; a tuning file is JSON text");
    }
    if (!document.is_object()) {
        throw TuningFileError("a tuning file is a JSON object, not " +
                              std::string(typeName(document)));
    }
    TuningFile file;
    bool format = false, formatVersion = false;
    for (const auto& [key, value] : document.items()) {
        int channel = findChannel(key), global = findGlobalMember(key);
        if (key == kFormatKey) {
            if (value != kTuningFormatName) {
                fail(key, shown(value) + " is not " + quotedText(kTuningFormatName));
            }
            format = true;
        } else if (key == kFormatVersionKey) {
            if (integer(value, key, 0, INT64_MAX, "0 and up") != kTuningFormatVersion) {
                fail(key, shown(value) + " is not known; this tool reads version " +
                              std::to_string(kTuningFormatVersion));
            }
            formatVersion = true;
        } else if (key == kTuningVersionKey) {
            file.tuningVersion =
                static_cast<int>(integer(value, key, kFirstKnownVersion, kLastKnownVersion,
                                         "6 to 7"));
        } else if (key == kHeaderKey) {
            readHeader(value, file);
        } else if (key == kBytesKey) {
            readBytes(value, file);
        } else if (key == kHubKey) {
            std::vector<std::string> hubs;
            for (HubKind kind : kHubKinds) hubs.push_back(hubName(kind));
            file.hub = value.is_string() ? hubKindNamed(value.get_ref<const std::string&>())
                                         : HubKind::None;
            if (file.hub == HubKind::None) {
                fail(key, shown(value) + " is not a hub (stm401 or kovish)" +
                              (value.is_string()
                                   ? didYouMean(value.get_ref<const std::string&>(), hubs)
                                   : ""));
            }
        } else if (key == kNoteKey) {
            if (!value.is_string()) {
                fail(key, shown(value) + " is " + typeName(value) + "; a note is a string");
            }
            file.note = value.get<std::string>();
        } else if (channel >= 0) {
            readChannel(value, static_cast<size_t>(channel), file);
        } else if (global >= 0) {
            file.values[globalValueIndex(static_cast<size_t>(global))] = javaInt(value, key);
        } else if (findLedMember(key) >= 0) {
            fail(key, "a member of an LED channel; it belongs inside mTopRight, mBottomLeft, "
                      "mBottomRight or mBottomBoth");
        } else {
            std::vector<std::string> known = {kFormatKey, kFormatVersionKey, kTuningVersionKey,
                                              kHeaderKey, kBytesKey, kHubKey, kNoteKey};
            for (const std::vector<std::string>& names : {channelNames(), globalMemberNames()}) {
                known.insert(known.end(), names.begin(), names.end());
            }
            fail(quotedText(key, 80), "unknown member (expected the Java fields of "
                                      "IRTuningParameters, or format, formatVersion, "
                                      "tuningVersion, header, bytes, hub, note)" +
                                          didYouMean(key, known));
        }
    }
    if (!format) throw TuningFileError("no \"format\": \"" + std::string(kTuningFormatName) + "\"");
    if (!formatVersion) throw TuningFileError("no \"formatVersion\": 1");
    if (file.tuningVersion == 0) throw TuningFileError("no \"tuningVersion\" (6 or 7)");
    return file;
}

std::string writeTuningFile(const stm401_ir_config& config, TuningLayout layout, HubKind hub,
                            const std::string& note) {
    const uint8_t* block = blockBytes(&config);
    const TuningOffsets& offsets = layoutOffsets(layout);
    auto value = [&](size_t i) {
        return static_cast<int32_t>(littleEndianValue(block + offsets.offset[i], valueWidth(i)));
    };
    nlohmann::ordered_json file;
    file[kFormatKey] = kTuningFormatName;
    file[kFormatVersionKey] = kTuningFormatVersion;
    file[kTuningVersionKey] = config.config_version;
    if (hub != HubKind::None) file[kHubKey] = hubName(hub);
    if (!note.empty()) file[kNoteKey] = note;
    nlohmann::ordered_json& header = file[kHeaderKey];
    for (size_t h = 0; h < std::size(kHeaderFields); ++h) {
        if (isVersionField(h)) continue;
        const HeaderField& field = kHeaderFields[h];
        header[field.name] = hex(littleEndianValue(block + field.offset, field.width), field.width);
    }
    for (size_t c = 0; c < kChannelCount; ++c) {
        nlohmann::ordered_json& channel = file[kChannelMembers[c]];
        for (size_t m = 0; m < kLedMemberCount; ++m) {
            channel[kLedMembers[m].javaName] = value(channelValueIndex(c, m));
        }
    }
    for (size_t g = 0; g < kGlobalMemberCount; ++g) {
        file[kGlobalMembers[g].javaName] = value(globalValueIndex(g));
    }
    nlohmann::ordered_json& bytes = file[kBytesKey];
    const ByteMap& map = layoutByteMap(layout);
    for (size_t b = kHeaderSize; b < kIrConfigSize; ++b) {
        if (map.role[b] == ByteRole::Gap || map.role[b] == ByteRole::Untouched) {
            bytes[std::to_string(b)] = hex(block[b], 1);
        }
    }
    return file.dump(2) + "\n";
}

}  // namespace ambrix_ir
