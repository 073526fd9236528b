/*
 * Parses a limits file, a JSON object of rules for tuning members, readings and orders between
 * members, into a flat Limits. parseLimitsFile walks the top-level keys once and hands each rule
 * to a reader for its shape; readRule and readBounds serve members and readings alike. Member
 * rules are gathered in MemberRules and become ranges after the walk, so a channel's own rule wins
 * whichever key comes first. A bound that can never be broken is listed in limits.idle while its
 * rule stays in force. loadLimits adds the file's name to the errors.
 */
#include "files/limits_file.h"

#include <stdio.h>

#include <algorithm>

#include "errors.h"
#include "files/inputs.h"
#include "files/json_text.h"
#include "files/readings.h"
#include "names.h"
#include "numbers.h"
#include "suggest.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

namespace {

using nlohmann::json;

constexpr char kChannelsKey[] = "channels";
constexpr char kOrderKey[] = "order";
constexpr char kReadingsKey[] = "readings";

// Being noreturn lets functions such as severity end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw LimitsFileError(where + ": " + what);
}

// Returns its own argument by reference, so a range-for over object(...).items() walks the
// caller's value and no temporary has to be kept alive.
const json& object(const json& value, const std::string& where) {
    if (!value.is_object()) fail(where, shown(value) + " is " + typeName(value) + "; expected an object");
    return value;
}

Severity severity(const json& value, const std::string& where) {
    if (value == "error") return Severity::Error;
    if (value == "warning") return Severity::Warning;
    // get<std::string>() throws on a value that is not a string, so such a value goes to
    // didYouMean as "".
    std::string typed = value.is_string() ? value.get<std::string>() : "";
    fail(where, shown(value) + " is not a severity (error or warning)" +
                    didYouMean(typed, {"error", "warning"}));
}

// A bound: an integer that is a Java int. A number past that range, even
// one written as a float (1e23), is out of range rather than "a float".
int64_t bound(const json& value, const std::string& where) {
    const char* range = "a Java int (-2147483648 to 2147483647)";
    if (value.is_number_float()) {
        // 1e23 fails this test and is reported as "1e+23 is out of range". A float within the
        // range, such as 2.5, passes it and is left to integer() below.
        double number = value.get<double>();
        if (!(number >= static_cast<double>(kLeastBound) && number <= static_cast<double>(kMostBound))) {
            char text[32];
            snprintf(text, sizeof text, "%g", number);
            fail(where, std::string(text) + " is out of range: a bound is " + range);
        }
    }
    return integer(value, where, kLeastBound, kMostBound, range);
}

// Reads an object that may hold min and max and nothing else. An empty object is refused, so
// bounds returned from here have at least one side set.
Bounds readBounds(const json& value, const std::string& where) {
    Bounds bounds;
    for (const auto& [key, field] : object(value, where).items()) {
        std::string at = where + "." + key;
        if (key != "min" && key != "max") {
            fail(quotedText(at, 80), "not min or max" + didYouMean(key, {"min", "max"}));
        }
        (key == "min" ? bounds.min : bounds.max) = bound(field, at);
    }
    if (!bounds.any()) fail(where, "give \"min\", \"max\" or both");
    // Equal bounds pass and leave a single permitted value.
    if (bounds.min && bounds.max && *bounds.min > *bounds.max) {
        fail(where, "min " + std::to_string(*bounds.min) + " is above max " +
                        std::to_string(*bounds.max));
    }
    return bounds;
}

// {"min": N, "max": N, "severity": ...}: at least one bound; a reading's
// rule may also bound the window's "mean" and "spread".
struct Rule {
    Bounds sample, mean, spread;
    // One severity covers the sample, mean and spread bounds of a rule alike.
    Severity severity = Severity::Error;
};

// Reads the rule of a member or, with `reading` set, of a reading. For a member, "mean" and
// "spread" are refused as unknown keys, so those bounds stay empty in the result.
Rule readRule(const json& value, const std::string& where, bool reading) {
    Rule rule;
    std::vector<std::string> keys = {"min", "max", "severity"};
    if (reading) keys.insert(keys.end(), {"mean", "spread"});
    // readBounds refuses keys other than min and max, so these two are first collected apart from
    // the severity. It is given the same `where`, so its errors name a bad bound as the file has
    // it, such as mSwipeCount.min.
    json bounds = json::object();
    for (const auto& [key, field] : object(value, where).items()) {
        std::string at = where + "." + key;
        if (key == "min" || key == "max") {
            bounds[key] = field;
        } else if (key == "severity") {
            rule.severity = severity(field, at);
        } else if (reading && (key == "mean" || key == "spread")) {
            (key == "mean" ? rule.mean : rule.spread) = readBounds(field, at);
        } else {
            std::string known = reading ? "min, max, mean, spread or severity" : "min, max or severity";
            fail(quotedText(at, 80), "not " + known + didYouMean(key, keys));
        }
    }
    // An empty collection is skipped because readBounds would refuse it, while a reading's rule
    // may consist of a mean or a spread alone.
    if (!bounds.empty()) rule.sample = readBounds(bounds, where);
    // A rule such as {"severity": "warning"} ends here: it names a severity but has nothing to
    // check.
    if (!rule.sample.any() && !rule.mean.any() && !rule.spread.any()) {
        fail(where, reading ? "a rule needs \"min\", \"max\", \"mean\" or \"spread\""
                            : "a rule needs \"min\", \"max\" or both");
    }
    return rule;
}

// The bounds of `bounds` no value in [lowest, highest] can break.
void noteIdle(const Bounds& bounds, const std::string& name, const std::string& rule,
              int64_t lowest, int64_t highest, Limits& limits) {
    std::string prefix = rule.empty() ? "" : rule + " ";
    // For a member of one byte, which holds 0 to 255, a min of 0 and a max of 255 are both noted,
    // while a min of 1 or a max of 254 can be broken and is not.
    if (bounds.min && *bounds.min <= lowest) {
        limits.idle.push_back({name, prefix + "min", *bounds.min, lowest, highest});
    }
    if (bounds.max && *bounds.max >= highest) {
        limits.idle.push_back({name, prefix + "max", *bounds.max, lowest, highest});
    }
}

// A member's rules by value index; a channel's own rule wins over "channels".
struct MemberRules {
    std::optional<Rule> own[kTuningValueCount];
    // Indexed by the member's place within a channel, unlike `own`, which runs over all tuning
    // values.
    std::optional<Rule> everyChannel[kLedMemberCount];
};

[[noreturn]] void failReadingOutside(const std::string& where) {
    fail(quotedText(where, 80), "a reading, not a tuning member; its rule belongs inside readings");
}

// Returns the member's index within a channel, or throws. The result is never negative, which the
// callers' casts to size_t rely on.
int ledMember(const std::string& key, const std::string& where) {
    int m = findLedMember(key);
    if (m < 0 && findReading(key) >= 0) failReadingOutside(where);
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
    // get_ref below throws on other types, so this test has to come first.
    if (!value.is_string()) fail(where, shown(value) + " is " + typeName(value) + "; expected a member name");
    const std::string& name = value.get_ref<const std::string&>();
    // The first dot splits the name. Without a dot it has to be a global member; with one, the
    // part before it has to be a channel or "channels".
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        int g = findGlobalMember(name);
        if (g >= 0) return {-2, static_cast<size_t>(g)};
        if (findReading(name) >= 0) fail(where, quotedText(name, 80) + " is a reading; an order compares tuning members");
        // Full CHANNEL.MEMBER names are candidates too, so a name that merely lost its dot can
        // still be matched.
        std::vector<std::string> known = globalMemberNames();
        for (const std::string& channel : channelNames()) {
            for (const std::string& member : ledMemberNames()) known.push_back(channel + "." + member);
        }
        fail(where, quotedText(name, 80) + " is not a member (a global member, or CHANNEL.MEMBER "
                    "with CHANNEL one of mTopRight, mBottomLeft, mBottomRight, mBottomBoth or "
                    "channels)" + didYouMean(name, known));
    }
    std::string channel = name.substr(0, dot), member = name.substr(dot + 1);
    // -1 stands for "channels" and for an unknown channel alike, so the next test compares the
    // name again to tell them apart.
    int c = channel == kChannelsKey ? -1 : findChannel(channel);
    if (c == -1 && channel != kChannelsKey) {
        std::vector<std::string> channels = channelNames();
        channels.push_back(kChannelsKey);
        fail(where, quotedText(name, 80) + ": " + quotedText(channel, 80) +
                        " is not an LED channel" + didYouMean(channel, channels));
    }
    return {c, static_cast<size_t>(ledMember(member, where + ": " + channel + "." + member))};
}

// Turns a name into a value index. `channel` counts only for a "channels." name; a global member
// or a named channel ignores it, so readOrders can pass its loop counter for both sides.
size_t valueOf(const Named& named, size_t channel) {
    if (named.channel == -2) return globalValueIndex(named.member);
    return channelValueIndex(named.channel >= 0 ? static_cast<size_t>(named.channel) : channel,
                             named.member);
}

// Reads the array of low and high pairs. An entry is checked in full before its orders are added,
// and errors give its position counted from 0, as in order[0].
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
        // Here one side is "channels." and the other a single named channel. Two named channels
        // without "channels." are allowed and give one order.
        if (each && (low->channel >= 0 || high->channel >= 0)) {
            fail(where, "\"channels.\" pairs the members of each channel; use it on both sides or "
                        "a global member on the other");
        }
        // A "channels." entry becomes one order per channel: the low member of channel 0 against
        // the high member of channel 0, and so on. If one side is global, its index is repeated
        // for each channel. Without "channels." the loop runs once and c has no effect.
        for (size_t c = 0; c < (each ? kChannelCount : 1); ++c) {
            size_t l = valueOf(*low, c), h = valueOf(*high, c);
            // Comparing the final indices also catches the same "channels." member on both sides,
            // already at the first channel.
            if (l == h) fail(where, "low and high are one member, " + memberName(l));
            limits.orders.push_back({l, h, level});
        }
    }
}

// "readings": {NAME: RULE, ...}, by the names watch shows. A tuning
// member's name is refused as one, and a misspelt reading is matched
// against the readings alone.
void readReadings(const json& value, Limits& limits) {
    // Rules wait in one slot per reading, so limits.readings comes out in the order of the reading
    // indices and not in that of the names.
    std::optional<Rule> rules[kReadingCount];
    for (const auto& [name, rule] : object(value, kReadingsKey).items()) {
        std::string where = std::string(kReadingsKey) + "." + name;
        int r = findReading(name);
        if (r < 0 && (findGlobalMember(name) >= 0 || findLedMember(name) >= 0)) {
            fail(quotedText(where, 80), "a tuning member, not a reading; its rule belongs beside "
                                        "readings, not inside it");
        }
        if (r < 0) {
            fail(quotedText(where, 80), "unknown reading (expected a field of the LED analytics or "
                                        "the state information, as watch shows them)" +
                                            didYouMean(name, readingNames()));
        }
        Rule read = readRule(rule, where, true);
        auto reading = static_cast<size_t>(r);
        int64_t lowest = lowestReading(reading), highest = highestReading(reading);
        noteIdle(read.sample, where, "", lowest, highest, limits);
        noteIdle(read.mean, where, "mean", lowest, highest, limits);
        // The spread is measured against 0 to highest - lowest, not against the reading's own
        // range. For a reading from -100 to 100, a spread max of 200 is idle and one of 199 is
        // not.
        noteIdle(read.spread, where, "spread", 0, highest - lowest, limits);
        rules[reading] = read;
    }
    for (size_t r = 0; r < kReadingCount; ++r) {
        if (rules[r]) {
            limits.readings.push_back({r, rules[r]->sample, rules[r]->mean, rules[r]->spread,
                                       rules[r]->severity});
        }
    }
}

// A member's field holds 0 up to what its bytes can.
int64_t highestValue(size_t value) { return (int64_t{1} << (8 * valueWidth(value))) - 1; }

}  // namespace

const char* severityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

Limits parseLimitsFile(std::string_view text) {
    Limits limits;
    MemberRules members;
    try {
        // Tested before parsing, so a blank file is called empty rather than faulty JSON.
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            throw LimitsFileError("empty file, expected a limits file (JSON)");
        }
        json document = parseStrictly(text);
        // nlohmann's parser takes a zero byte between tokens as the end of the input, so text
        // behind one could go unread. The search covers the whole text, and the byte is counted
        // from 0.
        size_t nul = text.find('\0');
        if (nul != std::string_view::npos) {
            throw LimitsFileError("not text: byte " + std::to_string(nul) + " is 0x00");
        }
        if (!document.is_object()) {
            throw LimitsFileError("a limits file is a JSON object, not " +
                                  std::string(typeName(document)));
        }
        bool format = false, formatVersion = false;
        // nlohmann's json keeps an object's keys sorted, so they arrive by name and not in the
        // file's order. With several bad keys, the error is about the first of them by name.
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
            } else if (key == kReadingsKey) {
                readReadings(value, limits);
            } else if (key == kChannelsKey || channel >= 0) {
                for (const auto& [member, rule] : object(value, key).items()) {
                    std::string where = key + "." + member;
                    size_t m = static_cast<size_t>(ledMember(member, where));
                    Rule read = readRule(rule, where, false);
                    // The width is looked up on channel 0 whichever channel the rule is for, which
                    // relies on a member being equally wide in all channels.
                    noteIdle(read.sample, where, "", 0, highestValue(channelValueIndex(0, m)), limits);
                    if (channel >= 0) {
                        members.own[channelValueIndex(static_cast<size_t>(channel), m)] = read;
                    } else {
                        members.everyChannel[m] = read;
                    }
                }
            } else if (global >= 0) {
                size_t index = globalValueIndex(static_cast<size_t>(global));
                Rule read = readRule(value, key, false);
                noteIdle(read.sample, key, "", 0, highestValue(index), limits);
                members.own[index] = read;
            } else if (findLedMember(key) >= 0) {
                fail(key, "a member of an LED channel; it belongs inside channels, mTopRight, "
                          "mBottomLeft, mBottomRight or mBottomBoth");
            } else if (findReading(key) >= 0) {
                failReadingOutside(key);
            } else {
                std::vector<std::string> known = {"format", "formatVersion", "note", kOrderKey,
                                                  kChannelsKey, kReadingsKey};
                for (const std::vector<std::string>& names : {channelNames(), globalMemberNames()}) {
                    known.insert(known.end(), names.begin(), names.end());
                }
                // A slip of a reading's name is said as one, never as a member's.
                std::vector<std::string> readings = readingNames(), both = known;
                both.insert(both.end(), readings.begin(), readings.end());
                std::string nearest = nearestName(key, both);
                // If a reading came nearest, the hint points into readings. Otherwise didYouMean
                // searches `known`, which holds no readings.
                bool aReading = !nearest.empty() && findReading(nearest) >= 0;
                fail(quotedText(key, 80),
                     "unknown member (expected the Java fields of IRTuningParameters, or format, "
                     "formatVersion, channels, order, readings, note)" +
                         (aReading ? "; did you mean the reading readings." + nearest + "?"
                                   : didYouMean(key, known)));
            }
        }
        // Absence is certain only after the walk, so a file that has a bad member and no format is
        // refused for the member.
        if (!format) throw LimitsFileError("no \"format\": \"" + std::string(kLimitsFormatName) + "\"");
        if (!formatVersion) throw LimitsFileError("no \"formatVersion\": 1");
    } catch (const TuningFileError& error) {
        // The shared JSON helpers throw TuningFileError. The text is kept and the type changed,
        // because loadLimits catches LimitsFileError.
        throw LimitsFileError(error.what());
    }
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        // A channel's own rule replaces the "channels" rule whole; the two are not merged. If
        // channels gives min 1 and max 9 and mTopRight gives max 5 for the same member, mTopRight
        // has no min.
        std::optional<Rule> rule = members.own[i];
        // The channels' members come first among the values, channel after channel, so the
        // remainder is the member's place in its channel: with 10 members per channel, value 23
        // would be member 3 of channel 2. Global members follow them, and the test on i keeps
        // "channels" rules away from those.
        if (!rule && i < kChannelCount * kLedMemberCount) rule = members.everyChannel[i % kLedMemberCount];
        if (rule) limits.ranges.push_back({i, rule->sample, rule->severity});
    }
    return limits;
}

Limits loadLimits(const std::string& path, ToolIo& io) {
    std::string name = displayName(path);
    try {
        Limits limits = parseLimitsFile(readInput(path, io));
        // parseLimitsFile sees only the text, so the name is filled in here.
        limits.name = name;
        return limits;
    } catch (const LimitsFileError& error) {
        throw badInput(name + ": " + error.what());
    }
}

}  // namespace ambrix_ir
