#include "files/limits_file.h"

#include <algorithm>

#include "files/json_text.h"
#include "names.h"
#include "numbers.h"
#include "suggest.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

namespace {

using nlohmann::json;

constexpr char kChannelsKey[] = "channels";
constexpr char kOrderKey[] = "order";

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw LimitsFileError(where + ": " + what);
}

const json& object(const json& value, const std::string& where) {
    if (!value.is_object()) fail(where, shown(value) + " is " + typeName(value) + "; expected an object");
    return value;
}

Severity severity(const json& value, const std::string& where) {
    if (value == "error") return Severity::Error;
    if (value == "warning") return Severity::Warning;
    std::string typed = value.is_string() ? value.get<std::string>() : "";
    fail(where, shown(value) + " is not a severity (error or warning)" +
                    didYouMean(typed, {"error", "warning"}));
}

// {"min": N, "max": N, "severity": ...}: at least one bound.
struct Rule {
    std::optional<int64_t> min, max;
    Severity severity = Severity::Error;
};

Rule readRule(const json& value, const std::string& where) {
    Rule rule;
    for (const auto& [key, field] : object(value, where).items()) {
        std::string at = where + "." + key;
        if (key == "min" || key == "max") {
            int64_t bound = integer(field, at, INT32_MIN, INT32_MAX,
                                    "a Java int (-2147483648 to 2147483647)");
            (key == "min" ? rule.min : rule.max) = bound;
        } else if (key == "severity") {
            rule.severity = severity(field, at);
        } else {
            fail(quotedText(at, 80), "not min, max or severity" +
                                         didYouMean(key, {"min", "max", "severity"}));
        }
    }
    if (!rule.min && !rule.max) fail(where, "a rule needs \"min\", \"max\" or both");
    if (rule.min && rule.max && *rule.min > *rule.max) {
        fail(where, "min " + std::to_string(*rule.min) + " is above max " +
                        std::to_string(*rule.max));
    }
    return rule;
}

// A member's rules by value index; a channel's own rule wins over "channels".
struct Reading {
    std::optional<Rule> own[kTuningValueCount];
    std::optional<Rule> everyChannel[kLedMemberCount];
};

int ledMember(const std::string& key, const std::string& where) {
    int m = findLedMember(key);
    if (m < 0) {
        fail(quotedText(where, 80), "unknown member of an LED channel" + didYouMean(key, ledMemberNames()));
    }
    return m;
}

// "mSwipeCount", "mTopRight.mAmbientSelection" or "channels.mAmbientSelection"
// (-1 for the channel: every one).
struct Named {
    int channel;  // -1: every channel; -2: a global member
    size_t member;
};

Named namedMember(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, shown(value) + " is " + typeName(value) + "; expected a member name");
    const std::string& name = value.get_ref<const std::string&>();
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        int g = findGlobalMember(name);
        if (g >= 0) return {-2, static_cast<size_t>(g)};
        std::vector<std::string> known = globalMemberNames();
        for (const std::string& channel : channelNames()) {
            for (const std::string& member : ledMemberNames()) known.push_back(channel + "." + member);
        }
        fail(where, quotedText(name, 80) + " is not a member (a global member, or CHANNEL.MEMBER "
                    "with CHANNEL one of mTopRight, mBottomLeft, mBottomRight, mBottomBoth or "
                    "channels)" + didYouMean(name, known));
    }
    std::string channel = name.substr(0, dot), member = name.substr(dot + 1);
    int c = channel == kChannelsKey ? -1 : findChannel(channel);
    if (c == -1 && channel != kChannelsKey) {
        std::vector<std::string> channels = channelNames();
        channels.push_back(kChannelsKey);
        fail(where, quotedText(name, 80) + ": " + quotedText(channel, 80) +
                        " is not an LED channel" + didYouMean(channel, channels));
    }
    return {c, static_cast<size_t>(ledMember(member, where + ": " + channel + "." + member))};
}

size_t valueOf(const Named& named, size_t channel) {
    if (named.channel == -2) return globalValueIndex(named.member);
    return channelValueIndex(named.channel >= 0 ? static_cast<size_t>(named.channel) : channel,
                             named.member);
}

void readOrders(const json& value, Limits& limits) {
    if (!value.is_array()) {
        fail(kOrderKey, shown(value) + " is " + typeName(value) + "; expected an array of "
                        "{\"low\": MEMBER, \"high\": MEMBER}");
    }
    size_t n = 0;
    for (const json& entry : value) {
        std::string where = std::string(kOrderKey) + "[" + std::to_string(n++) + "]";
        std::optional<Named> low, high;
        Severity level = Severity::Error;
        for (const auto& [key, field] : object(entry, where).items()) {
            std::string at = where + "." + key;
            if (key == "low") {
                low = namedMember(field, at);
            } else if (key == "high") {
                high = namedMember(field, at);
            } else if (key == "severity") {
                level = severity(field, at);
            } else {
                fail(quotedText(at, 80), "not low, high or severity" +
                                             didYouMean(key, {"low", "high", "severity"}));
            }
        }
        if (!low || !high) fail(where, "an order needs \"low\" and \"high\"");
        bool each = low->channel == -1 || high->channel == -1;
        if (each && (low->channel >= 0 || high->channel >= 0)) {
            fail(where, "\"channels.\" pairs the members of each channel; use it on both sides or "
                        "a global member on the other");
        }
        for (size_t c = 0; c < (each ? kChannelCount : 1); ++c) {
            size_t l = valueOf(*low, c), h = valueOf(*high, c);
            if (l == h) fail(where, "low and high are one member, " + memberName(l));
            limits.orders.push_back({l, h, level});
        }
    }
}

}  // namespace

const char* severityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

Limits parseLimitsFile(std::string_view text) {
    Limits limits;
    Reading reading;
    try {
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            throw LimitsFileError("empty file, expected a limits file (JSON)");
        }
        json document = parseStrictly(text);
        size_t nul = text.find('\0');
        if (nul != std::string_view::npos) {
            throw LimitsFileError("not text: byte " + std::to_string(nul) + " is 0x00");
        }
        if (!document.is_object()) {
            throw LimitsFileError("a limits file is a JSON object, not " +
                                  std::string(typeName(document)));
        }
        bool format = false, formatVersion = false;
        for (const auto& [key, value] : document.items()) {
            int channel = findChannel(key), global = findGlobalMember(key);
            if (key == "format") {
                if (value != kLimitsFormatName) {
                    fail(key, shown(value) + " is not " + quotedText(kLimitsFormatName));
                }
                format = true;
            } else if (key == "formatVersion") {
                if (integer(value, key, 0, INT64_MAX, "0 and up") != kLimitsFormatVersion) {
                    fail(key, shown(value) + " is not known; this tool reads version " +
                                  std::to_string(kLimitsFormatVersion));
                }
                formatVersion = true;
            } else if (key == "note") {
                if (!value.is_string()) fail(key, shown(value) + " is " + typeName(value) + "; a note is a string");
                limits.note = value.get<std::string>();
            } else if (key == kOrderKey) {
                readOrders(value, limits);
            } else if (key == kChannelsKey || channel >= 0) {
                for (const auto& [member, rule] : object(value, key).items()) {
                    std::string where = key + "." + member;
                    size_t m = static_cast<size_t>(ledMember(member, where));
                    Rule read = readRule(rule, where);
                    if (channel >= 0) {
                        reading.own[channelValueIndex(static_cast<size_t>(channel), m)] = read;
                    } else {
                        reading.everyChannel[m] = read;
                    }
                }
            } else if (global >= 0) {
                reading.own[globalValueIndex(static_cast<size_t>(global))] = readRule(value, key);
            } else if (findLedMember(key) >= 0) {
                fail(key, "a member of an LED channel; it belongs inside channels, mTopRight, "
                          "mBottomLeft, mBottomRight or mBottomBoth");
            } else {
                std::vector<std::string> known = {"format", "formatVersion", "note", kOrderKey,
                                                  kChannelsKey};
                for (const std::vector<std::string>& names : {channelNames(), globalMemberNames()}) {
                    known.insert(known.end(), names.begin(), names.end());
                }
                fail(quotedText(key, 80), "unknown member (expected the Java fields of "
                                          "IRTuningParameters, or format, formatVersion, "
                                          "channels, order, note)" + didYouMean(key, known));
            }
        }
        if (!format) throw LimitsFileError("no \"format\": \"" + std::string(kLimitsFormatName) + "\"");
        if (!formatVersion) throw LimitsFileError("no \"formatVersion\": 1");
    } catch (const TuningFileError& error) {
        throw LimitsFileError(error.what());
    }
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        std::optional<Rule> rule = reading.own[i];
        if (!rule && i < kChannelCount * kLedMemberCount) rule = reading.everyChannel[i % kLedMemberCount];
        if (rule) limits.ranges.push_back({i, rule->min, rule->max, rule->severity});
    }
    return limits;
}

}  // namespace ambrix_ir
