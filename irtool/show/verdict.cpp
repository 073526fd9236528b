/*
 * Judges values and readings against limits and reports the result as text or JSON ending in PASS
 * or FAIL. memberFindings looks at the values of a block or tuning file and readingFindings at a
 * window of samples; both collect findings in the order their rules run. completeFindings then
 * adds the bounds that can never fire and sorts by group, which has to happen before writeVerdict,
 * since that starts a heading wherever the group changes. The text header and the JSON header are
 * built apart from the same Checked, so a new item has to be added to both.
 */
#include "show/verdict.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "digest.h"
#include "errors.h"
#include "names.h"
#include "numbers.h"
#include "report_time.h"

namespace ambrix_ir {

namespace {

// Channel values come first, kLedMemberCount to a channel, so the quotient is the channel number.
// The first index past the last channel gives kGlobalGroup, which has the same number as
// kChannelCount.
int groupOf(size_t value) {
    return value < kChannelCount * kLedMemberCount ? static_cast<int>(value / kLedMemberCount)
                                                   : kGlobalGroup;
}

// The named groups have to be ruled out before the lookup: two of them are negative and the others
// lie past the last channel, so none is an index into kChannelMembers.
std::string groupName(int group) {
    if (group == kLimitsGroup) return "limits";
    if (group == kBlockGroup) return "block";
    if (group == kGlobalGroup) return "globals";
    if (group == kReadingsGroup) return "readings";
    return kChannelMembers[group];
}

// At least one bound has to be set, as the last case reads max without a test. The callers meet
// this by coming here only after broken() has found a bound that was broken.
std::string bounds(const Bounds& bounds) {
    if (bounds.min && bounds.max) return std::to_string(*bounds.min) + " to " + std::to_string(*bounds.max);
    return bounds.min ? std::to_string(*bounds.min) + " or more" : std::to_string(*bounds.max) + " or less";
}

// A mean as few digits as say it: "12", "12.5", "12.333".
std::string number(double value) {
    char text[64];
    // Three decimals are always printed, so there is a point at which the stripping of zeros
    // stops: 100 becomes "100.000", then "100.", then "100", and never "1".
    snprintf(text, sizeof text, "%.3f", value);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown;
}

// Zero takes the plural: "0 errors".
std::string plural(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A bound `value` breaks: its rule ("min" or "max" after `prefix`) and
// the bound.
struct Broken {
    std::string rule;
    int64_t bound = 0;
    // True for a broken minimum, false for a broken maximum. Messages pick "below" or "above" by
    // it, and the sample rules use it to drop the side they did not ask for.
    bool low = false;
};

// Bounds are inclusive: with a maximum of 12, a value of 12 passes. The bound is converted to the
// type of the value, so a mean keeps its fraction and 12.5 breaks that maximum. The minimum is
// tested first and at most one bound is returned.
template <typename Value>
std::optional<Broken> broken(const Bounds& bounds, Value value, const std::string& prefix) {
    if (bounds.min && value < static_cast<Value>(*bounds.min)) return Broken{prefix + "min", *bounds.min, true};
    if (bounds.max && value > static_cast<Value>(*bounds.max)) return Broken{prefix + "max", *bounds.max, false};
    return std::nullopt;
}

// Counts rules, not single bounds: a rule with both a minimum and a maximum for `which` adds one,
// and a rule with neither adds nothing.
size_t readingBoundCount(const Limits& limits, const Bounds ReadingRule::*which) {
    size_t count = 0;
    for (const ReadingRule& rule : limits.readings) count += (rule.*which).any() ? 1u : 0u;
    return count;
}

// `skipped` refers to a string inside the Checked it was made from, so a RuleKind must not outlive
// that Checked.
struct RuleKind {
    const char* name;
    size_t count;
    const std::string& skipped;  // why not applied; empty: applied
};

// Needs limits that are not null; both callers test for that first. Member and order rules share
// one reason for being skipped, the three kinds of reading rule the other. The order here is the
// order shown in both headers.
std::vector<RuleKind> ruleKinds(const Checked& checked) {
    const Limits& limits = *checked.limits;
    return {{"member", limits.ranges.size(), checked.membersSkipped},
            {"order", limits.orders.size(), checked.membersSkipped},
            {"sample", readingBoundCount(limits, &ReadingRule::sample), checked.readingsSkipped},
            {"mean", readingBoundCount(limits, &ReadingRule::mean), checked.readingsSkipped},
            {"spread", readingBoundCount(limits, &ReadingRule::spread), checked.readingsSkipped}};
}

// For a watch with 3 member, 1 order and 2 sample rules this gives "applied 2 sample; not applied
// 3 member, 1 order (watch reads no block; check --live does)". Kinds without rules are left out,
// and "none" stands in when nothing was applied.
std::string rulesLine(const Checked& checked) {
    std::string applied, skipped, why;
    for (const RuleKind& kind : ruleKinds(checked)) {
        if (kind.count == 0) continue;
        std::string& list = kind.skipped.empty() ? applied : skipped;
        list += (list.empty() ? "" : ", ") + std::to_string(kind.count) + " " + kind.name;
        // Kinds that share a reason would repeat it, so it is added only when the text gathered so
        // far does not contain it.
        if (!kind.skipped.empty() && why.find(kind.skipped) == std::string::npos) {
            why += (why.empty() ? "" : "; ") + kind.skipped;
        }
    }
    std::string line = "applied " + (applied.empty() ? std::string("none") : applied);
    if (!skipped.empty()) line += "; not applied " + skipped + " (" + why + ")";
    return line;
}

// No value means there is nothing to take a digest of, and the header has no such line. A digest
// that could not be made still gets a line that says so, so the two cases can be told apart.
std::optional<std::string> digestLine(const Checked& checked) {
    if (checked.digestOf.empty()) return std::nullopt;
    std::optional<std::string> digest = sha256Hex(checked.content);
    return digest ? "sha256 " + *digest : std::string("no sha256: this build has no libcrypto");
}

// The limits and time lines are there in every header; the others appear only when they have
// something to say. The pairs are printed in the order they are added.
std::vector<std::pair<std::string, std::string>> headerLines(const Checked& checked) {
    std::vector<std::pair<std::string, std::string>> lines;
    if (checked.limits == nullptr) {
        lines.emplace_back("limits", "none: the block's own structure only");
    } else {
        const Limits& limits = *checked.limits;
        lines.emplace_back("limits", limits.name + (limits.note.empty() ? "" : ": " + limits.note));
        lines.emplace_back("rules", rulesLine(checked));
    }
    if (!checked.hub.empty()) lines.emplace_back("hub", checked.hub);
    lines.emplace_back("time", checked.time);
    // The label is digestOf itself, so the line names what was hashed, as in "block: sha256 ...".
    if (std::optional<std::string> digest = digestLine(checked)) lines.emplace_back(checked.digestOf, *digest);
    if (checked.trace) {
        lines.emplace_back("from", checked.trace->path + ", exchange " + std::to_string(checked.trace->seq));
    }
    if (!checked.window.empty()) lines.emplace_back("readings", checked.window);
    return lines;
}

// Whole values are written as integers, so 12.0 becomes 12 while 12.5 stays as it is; an unset
// value becomes null. The limit of 9.0e15 lies just under 2^53, up to which a double holds every
// integer exactly, and keeps the cast well inside int64_t.
nlohmann::ordered_json jsonNumber(const std::optional<double>& value) {
    if (!value) return nullptr;
    double whole = std::trunc(*value);
    if (whole == *value && std::fabs(whole) < 9.0e15) return static_cast<int64_t>(whole);
    return *value;
}

// "limits" and "hub" are always present and null when there is none, so a script can look them up
// without a test. "digestOf", "sha256", "from" and "readings" are left out when they do not apply.
nlohmann::ordered_json jsonHeader(const Checked& checked) {
    nlohmann::ordered_json header;
    if (checked.limits == nullptr) {
        header["limits"] = nullptr;
    } else {
        header["limits"] = checked.limits->name;
        header["note"] = checked.limits->note;
        nlohmann::ordered_json applied = nlohmann::ordered_json::object(),
                               skipped = nlohmann::ordered_json::object();
        for (const RuleKind& kind : ruleKinds(checked)) {
            // Only the counts are split into applied and not applied; the reason for skipping a
            // kind is given in the text header alone.
            if (kind.count != 0) (kind.skipped.empty() ? applied : skipped)[kind.name] = kind.count;
        }
        header["applied"] = applied;
        header["notApplied"] = skipped;
    }
    if (checked.hub.empty()) {
        header["hub"] = nullptr;
    } else {
        header["hub"] = checked.hub;
    }
    header["time"] = checked.time;
    if (!checked.digestOf.empty()) {
        std::optional<std::string> digest = sha256Hex(checked.content);
        header["digestOf"] = checked.digestOf;
        // Both arms are made JSON values first, so that a digest that could not be made comes out
        // as a JSON null and not as a string.
        header["sha256"] = digest ? nlohmann::ordered_json(*digest) : nlohmann::ordered_json(nullptr);
    }
    if (checked.trace) header["from"] = {{"trace", checked.trace->path}, {"exchange", checked.trace->seq}};
    if (!checked.window.empty()) header["readings"] = checked.window;
    return header;
}

}  // namespace

// Runs from the structure to the limits: version, field widths, members left out, then range and
// order rules. Values that are not set are passed over by each rule, so a partial set is judged on
// what it gives.
std::vector<Finding> memberFindings(const MemberValues& input, const Limits* limits) {
    std::vector<Finding> findings;
    // An unknown version ends the check with this one finding, because the members cannot be read
    // and judging them would only add misleading findings.
    if (!isKnownVersion(input.version)) {
        findings.push_back({Severity::Error, kBlockGroup, "", "version",
                            "version " + std::to_string(input.version) +
                                " is not a known tuning version (6 or 7): its members cannot be "
                                "read",
                            input.version, std::nullopt});
        return findings;
    }
    if (input.isTuning) {
        for (size_t i = 0; i < kTuningValueCount; ++i) {
            if (!input.values[i]) continue;
            int64_t value = *input.values[i];
            // The highest value an unsigned field of that width holds: 255 for one byte, 65535 for
            // two. Starting from a 64-bit 1 keeps the shift from overflowing for a four-byte
            // field.
            int64_t high = (int64_t{1} << (8 * valueWidth(i))) - 1;
            if (value >= 0 && value <= high) continue;
            // The bound reported is the end that was crossed: 300 in a one-byte field gives 255,
            // and -1 gives 0.
            findings.push_back({Severity::Error, groupOf(i), memberName(i), "fits",
                                std::to_string(value) + " does not fit its " +
                                    std::to_string(valueWidth(i)) + "-byte field (0 to " +
                                    std::to_string(high) + "); only --truncate writes it",
                                static_cast<double>(value), static_cast<double>(value < 0 ? 0 : high)});
        }
        // A set that leaves members out is whatever the base block holds there.
        for (int group = 0; group <= kGlobalGroup; ++group) {
            // Groups below kGlobalGroup double as channel numbers, and the last pass of the loop
            // takes the globals. Each group therefore gets at most one warning, however many of
            // its members are missing.
            size_t first = group == kGlobalGroup ? globalValueIndex(0)
                                                 : channelValueIndex(static_cast<size_t>(group), 0);
            size_t count = group == kGlobalGroup ? kGlobalMemberCount : kLedMemberCount;
            std::vector<std::string> missing;
            for (size_t i = first; i < first + count; ++i) {
                if (!input.values[i]) missing.push_back(memberName(i));
            }
            if (missing.empty()) continue;
            std::string names;
            // Names the first three only, to keep the line short: with five missing it reads "a,
            // b, c and 2 more".
            for (size_t n = 0; n < missing.size() && n < 3; ++n) names += (n ? ", " : "") + missing[n];
            if (missing.size() > 3) names += " and " + std::to_string(missing.size() - 3) + " more";
            findings.push_back({Severity::Warning, group, "", "missing",
                                std::to_string(missing.size()) + " of " + std::to_string(count) +
                                    " members not given, they stay as the base block has them: " +
                                    names,
                                std::nullopt, std::nullopt});
        }
    }
    // Without limits only the structural findings remain.
    if (limits == nullptr) return findings;
    for (const RangeRule& rule : limits->ranges) {
        if (!input.values[rule.value]) continue;
        int64_t value = *input.values[rule.value];
        // With an empty prefix the rule is plain "min" or "max". Together with the member name it
        // forms the key a baseline matches by, so the value itself must stay out of it.
        std::optional<Broken> out = broken(rule.bounds, value, "");
        if (!out) continue;
        findings.push_back({rule.severity, groupOf(rule.value), memberName(rule.value), out->rule,
                            std::to_string(value) + " is " + (out->low ? "below" : "above") +
                                " the limits (" + bounds(rule.bounds) + ")",
                            static_cast<double>(value), static_cast<double>(out->bound)});
    }
    // The order is strict: low 5 with high 5 is a finding too. It is filed under the low member
    // and its group, even when the high one belongs to another group, and needs both values to be
    // set.
    for (const OrderRule& rule : limits->orders) {
        if (!input.values[rule.low] || !input.values[rule.high]) continue;
        int64_t low = *input.values[rule.low], high = *input.values[rule.high];
        if (low < high) continue;
        findings.push_back({rule.severity, groupOf(rule.low), memberName(rule.low),
                            "below " + memberName(rule.high),
                            std::to_string(low) + " is not below " + memberName(rule.high) + " (" +
                                std::to_string(high) + ")",
                            static_cast<double>(low), static_cast<double>(high)});
    }
    return findings;
}

// Tests each rule against the window's summary (lowest, highest, mean), not sample by sample, so a
// reading that breaks a bound in many samples still gives one finding for that bound.
std::vector<Finding> readingFindings(const ReadingWindow& window, const Limits& limits) {
    std::vector<Finding> findings;
    size_t taken = window.read() + window.failed();
    // Failed samples are an error whatever the limits say, even when there are no reading rules.
    // The bound of 0 says that none is allowed.
    if (window.failed() > 0) {
        findings.push_back({Severity::Error, kReadingsGroup, "", "failed",
                            std::to_string(window.failed()) + " of " + plural(taken, "sample", "samples") +
                                " could not be read; the first, sample " +
                                std::to_string(window.firstFailedSample()) + ": " + window.firstFailure(),
                            static_cast<double>(window.failed()), 0.0});
    }
    if (limits.readings.empty()) return findings;
    // With nothing read there is no lowest, highest or mean to judge. If samples failed, the
    // finding above already tells why, so "no samples" is added only when none was tried.
    if (window.read() == 0) {
        if (window.failed() == 0) {
            findings.push_back({Severity::Error, kReadingsGroup, "", "no samples",
                                "no sample was read: the reading rules could not be applied",
                                0.0, std::nullopt});
        }
        return findings;
    }
    std::string of = " of " + plural(window.read(), "sample", "samples");
    for (const ReadingRule& rule : limits.readings) {
        size_t r = rule.reading;
        std::string name = readingName(r);
        auto add = [&](const Broken& out, double value, const std::string& message) {
            findings.push_back({rule.severity, kReadingsGroup, name, out.rule, message, value,
                                static_cast<double>(out.bound)});
        };
        // The lowest sample is held against the minimum and the highest against the maximum. With
        // limits of 10 to 100 and readings from 5 to 200, this gives two findings, one for 5 and
        // one for 200.
        if (std::optional<Broken> out = broken(rule.sample, window.lowest(r), "")) {
            if (out->low) {
                add(*out, static_cast<double>(window.lowest(r)),
                    "sample " + std::to_string(window.lowestAt(r)) + " read " + std::to_string(window.lowest(r)) +
                        ", below the limits (" + bounds(rule.sample) + ")");
            }
        }
        if (std::optional<Broken> out = broken(rule.sample, window.highest(r), "")) {
            // broken() may report the minimum here as well: if all samples lie between 3 and 5 and
            // the minimum is 10, the highest breaks it too. Dropping that side keeps the same
            // bound from being reported twice.
            if (!out->low) {
                add(*out, static_cast<double>(window.highest(r)),
                    "sample " + std::to_string(window.highestAt(r)) + " read " + std::to_string(window.highest(r)) +
                        ", above the limits (" + bounds(rule.sample) + ")");
            }
        }
        double mean = window.mean(r);
        // The prefix makes the rule "mean min" or "mean max", so its key differs from that of a
        // sample bound on the same reading.
        if (std::optional<Broken> out = broken(rule.mean, mean, "mean ")) {
            add(*out, mean, "the mean" + of + " is " + number(mean) + ", " + (out->low ? "below" : "above") +
                                " the limits of the mean (" + bounds(rule.mean) + ")");
        }
        // A window with a single sample has a spread of 0, so any spread minimum above 0 is broken
        // by it.
        int64_t spread = window.highest(r) - window.lowest(r);
        if (std::optional<Broken> out = broken(rule.spread, spread, "spread ")) {
            add(*out, static_cast<double>(spread),
                "the spread" + of + " is " + std::to_string(spread) + " (" + std::to_string(window.lowest(r)) +
                    " to " + std::to_string(window.highest(r)) + "), " + (out->low ? "below" : "above") +
                    " the limits of the spread (" + bounds(rule.spread) + ")");
        }
    }
    return findings;
}

// An empty list passes, and so does one with only warnings or with errors that are all in the
// baseline. The marks in inBaseline have to be set before this is asked.
bool Verdict::passes() const {
    return std::none_of(findings.begin(), findings.end(), [](const Finding& finding) {
        return finding.severity == Severity::Error && !finding.inBaseline;
    });
}

// The verdict keeps a pointer to `limits`, which therefore has to outlive it. The hub and the time
// are left empty here and can be filled in before the verdict is written.
Verdict readingsVerdict(const Limits& limits, const ReadingWindow& window, const std::string& windowLine) {
    Verdict verdict;
    verdict.title = "watch --limits " + limits.name + ": the readings of the hub";
    verdict.input = limits.name;
    verdict.read = "the readings of the hub";
    verdict.checked.limits = &limits;
    // A reason that is not empty makes the header list the member and order rules as not applied,
    // so that a PASS does not seem to cover them.
    verdict.checked.membersSkipped = "watch reads no block; check --live does";
    verdict.checked.window = windowLine;
    verdict.findings = readingFindings(window, limits);
    completeFindings(verdict);
    return verdict;
}

// Call it once for each verdict, as every call appends the idle bounds again. They are warnings,
// so they leave PASS or FAIL as it was.
void completeFindings(Verdict& verdict) {
    if (verdict.checked.limits != nullptr) {
        for (const IdleBound& idle : verdict.checked.limits->idle) {
            verdict.findings.push_back(
                {Severity::Warning, kLimitsGroup, idle.name, "never fires: " + idle.rule,
                 idle.rule + " " + std::to_string(idle.bound) + " can never fire: " +
                     (idle.rule.rfind("spread", 0) == 0 ? "a spread of the field is " : "the field holds ") +
                     std::to_string(idle.lowest) + " to " + std::to_string(idle.highest),
                 std::nullopt, static_cast<double>(idle.bound)});
        }
    }
    // The sort has to be stable to keep the rules' order inside a group. The limits group has the
    // lowest number, so the warnings added last are shown first.
    std::stable_sort(verdict.findings.begin(), verdict.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.group < b.group; });
}

std::string verdictTime() {
    time_t now = reportTime();
    tm utc{};
    // The format ends in a literal Z, so the time has to be split up as UTC and not as local time.
    gmtime_r(&now, &utc);
    char text[64];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void writeVerdict(const Verdict& verdict, bool json, const Style& style, std::ostream& out) {
    // Errors in the baseline count as errors here too, so "1 error, 0 warnings, 1 in the baseline"
    // can stand above a PASS.
    size_t errors = 0, warnings = 0, baselined = 0;
    for (const Finding& finding : verdict.findings) {
        (finding.severity == Severity::Error ? errors : warnings) += 1;
        baselined += finding.inBaseline ? 1u : 0u;
    }
    const char* conformity = verdict.passes() ? "PASS" : "FAIL";
    if (json) {
        nlohmann::ordered_json report;
        report["input"] = verdict.input;
        report["read"] = verdict.read;
        report["checked"] = jsonHeader(verdict.checked);
        // An ordered_json object keeps its entries in a vector, so adding a key to `report` may
        // move them. `list` must not be used once "errors" and the keys after it are added.
        nlohmann::ordered_json& list = report["findings"] = nlohmann::ordered_json::array();
        for (const Finding& finding : verdict.findings) {
            nlohmann::ordered_json entry;
            entry["severity"] = severityName(finding.severity);
            entry["group"] = groupName(finding.group);
            entry["member"] = finding.member;
            entry["rule"] = finding.rule;
            entry["message"] = finding.message;
            entry["value"] = jsonNumber(finding.value);
            entry["bound"] = jsonNumber(finding.bound);
            // Written only when a baseline was used, so a missing key means "not compared" and
            // false means "not in the baseline".
            if (verdict.withBaseline) entry["inBaseline"] = finding.inBaseline;
            list.push_back(entry);
        }
        report["errors"] = errors;
        report["warnings"] = warnings;
        report["conformity"] = conformity;
        out << report.dump(2) << "\n";
        return;
    }
    out << style.bold(verdict.title) << "\n";
    for (const auto& [label, text] : headerLines(verdict.checked)) {
        std::string shown = label + ":";
        // Pads to ten columns, or to one space after a longer label: "hub:" grows to 10 and
        // "tuning file:" from 12 to 13. This comes before the styling, so that what the style adds
        // is not counted as width.
        shown.resize(std::max<size_t>(shown.size() + 1, 10), ' ');
        out << style.dim(shown) << text << "\n";
    }
    // One below the lowest group, so the first finding always gets a heading.
    int shownGroup = kLimitsGroup - 1;
    for (const Finding& finding : verdict.findings) {
        if (finding.group != shownGroup) {
            out << style.bold(groupName(finding.group)) << "\n";
            shownGroup = finding.group;
        }
        std::string level = severityName(finding.severity);
        // Eight columns for every severity keep the messages in line; a longer name would be cut
        // off.
        level.resize(8, ' ');
        out << "  " << (finding.severity == Severity::Error ? style.old(level) : level)
            << (finding.member.empty() ? "" : finding.member + ": ") << finding.message
            << (finding.inBaseline ? " (in the baseline)" : "") << "\n";
    }
    // With a baseline its count is printed even for an empty list: "no findings, 0 in the
    // baseline".
    out << (verdict.findings.empty() ? std::string("no findings")
                                     : plural(errors, "error", "errors") + ", " +
                                           plural(warnings, "warning", "warnings"))
        << (verdict.withBaseline ? ", " + std::to_string(baselined) + " in the baseline" : "") << "\n"
        << "conformity: " << (verdict.passes() ? style.fresh(conformity) : style.old(conformity))
        << "\n";
}

}  // namespace ambrix_ir
