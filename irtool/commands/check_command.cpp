// check: a verdict on a block or tuning file, from the block's own
// structure and from a team's limits file.
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <set>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "errors.h"
#include "files/inputs.h"
#include "files/limits_file.h"
#include "files/member_values.h"
#include "names.h"

namespace ambrix_ir {

namespace {

// Groups in the order they are shown: the block as a whole, each LED
// channel, the globals.
constexpr int kBlockGroup = -1;
constexpr int kGlobalGroup = static_cast<int>(kChannelCount);

int groupOf(size_t value) {
    return value < kChannelCount * kLedMemberCount ? static_cast<int>(value / kLedMemberCount)
                                                   : kGlobalGroup;
}

std::string groupName(int group) {
    if (group == kBlockGroup) return "block";
    if (group == kGlobalGroup) return "globals";
    return kChannelMembers[group];
}

struct Finding {
    Severity severity;
    int group;
    std::string member;  // "" for the block as a whole
    std::string rule;    // what was broken, without the value: a baseline matches by it
    std::string message;
    bool inBaseline = false;

    std::string key() const { return member + "\n" + rule; }
};

std::string bounds(const RangeRule& rule) {
    if (rule.min && rule.max) return std::to_string(*rule.min) + " to " + std::to_string(*rule.max);
    return rule.min ? std::to_string(*rule.min) + " or more" : std::to_string(*rule.max) + " or less";
}

std::vector<Finding> findingsOf(const MemberValues& input, const Limits* limits) {
    std::vector<Finding> findings;
    if (!isKnownVersion(input.version)) {
        findings.push_back({Severity::Error, kBlockGroup, "", "version",
                            "version " + std::to_string(input.version) +
                                " is not a known tuning version (6 or 7): its members cannot be "
                                "read"});
        return findings;
    }
    if (input.isTuning) {
        for (size_t i = 0; i < kTuningValueCount; ++i) {
            if (!input.values[i]) continue;
            int64_t value = *input.values[i];
            int64_t high = (int64_t{1} << (8 * valueWidth(i))) - 1;
            if (value >= 0 && value <= high) continue;
            findings.push_back({Severity::Error, groupOf(i), memberName(i), "fits",
                                std::to_string(value) + " does not fit its " +
                                    std::to_string(valueWidth(i)) + "-byte field (0 to " +
                                    std::to_string(high) + "); only --truncate writes it"});
        }
        // A set that leaves members out is whatever the base block holds there.
        for (int group = 0; group <= kGlobalGroup; ++group) {
            size_t first = group == kGlobalGroup ? globalValueIndex(0)
                                                 : channelValueIndex(static_cast<size_t>(group), 0);
            size_t count = group == kGlobalGroup ? kGlobalMemberCount : kLedMemberCount;
            std::vector<std::string> missing;
            for (size_t i = first; i < first + count; ++i) {
                if (!input.values[i]) missing.push_back(memberName(i));
            }
            if (missing.empty()) continue;
            std::string names;
            for (size_t n = 0; n < missing.size() && n < 3; ++n) names += (n ? ", " : "") + missing[n];
            if (missing.size() > 3) names += " and " + std::to_string(missing.size() - 3) + " more";
            findings.push_back({Severity::Warning, group, "", "missing",
                                std::to_string(missing.size()) + " of " + std::to_string(count) +
                                    " members not given, they stay as the base block has them: " +
                                    names});
        }
    }
    if (limits == nullptr) return findings;
    for (const RangeRule& rule : limits->ranges) {
        if (!input.values[rule.value]) continue;
        int64_t value = *input.values[rule.value];
        bool low = rule.min && value < *rule.min, high = rule.max && value > *rule.max;
        if (!low && !high) continue;
        findings.push_back({rule.severity, groupOf(rule.value), memberName(rule.value),
                            low ? "min" : "max",
                            std::to_string(value) + " is " + (low ? "below" : "above") +
                                " the limits (" + bounds(rule) + ")"});
    }
    for (const OrderRule& rule : limits->orders) {
        if (!input.values[rule.low] || !input.values[rule.high]) continue;
        int64_t low = *input.values[rule.low], high = *input.values[rule.high];
        if (low < high) continue;
        findings.push_back({rule.severity, groupOf(rule.low), memberName(rule.low),
                            "below " + memberName(rule.high),
                            std::to_string(low) + " is not below " + memberName(rule.high) + " (" +
                                std::to_string(high) + ")"});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.group < b.group; });
    return findings;
}

struct CheckOptions {
    std::string input, limits, baseline;
    LayoutOptions layout;
    bool json = false;
};

std::string subjectLine(const MemberValues& input) {
    std::string text = input.label;
    if (input.isTuning && isKnownVersion(input.version)) {
        text += ", version " + std::to_string(input.version);
    } else if (input.layout) {
        text += ", " + layoutLabel(input.version, *input.layout);
    }
    return text;
}

void check(const CheckOptions& options, ToolIo& io) {
    int stdinUses = (options.input == "-") + (options.limits == "-") + (options.baseline == "-");
    if (stdinUses > 1) throw badInput("only one of BLOCK|TUNING, --limits and --baseline can be standard input");
    std::optional<Limits> limits;
    if (!options.limits.empty()) {
        std::string name = displayName(options.limits);
        try {
            limits = parseLimitsFile(readInput(options.limits, io));
        } catch (const LimitsFileError& error) {
            throw badInput(name + ": " + error.what());
        }
    }
    MemberValues input = loadMemberValues(options.input, options.layout, io);
    std::vector<Finding> findings = findingsOf(input, limits ? &*limits : nullptr);
    if (!options.baseline.empty()) {
        MemberValues baseline = loadMemberValues(options.baseline, options.layout, io);
        std::set<std::string> known;
        for (const Finding& finding : findingsOf(baseline, limits ? &*limits : nullptr)) {
            known.insert(finding.key());
        }
        for (Finding& finding : findings) finding.inBaseline = known.count(finding.key()) != 0;
    }
    size_t errors = 0, warnings = 0, failing = 0, baselined = 0;
    for (const Finding& finding : findings) {
        (finding.severity == Severity::Error ? errors : warnings) += 1;
        baselined += finding.inBaseline ? 1u : 0u;
        failing += finding.severity == Severity::Error && !finding.inBaseline ? 1u : 0u;
    }
    const char* verdict = failing == 0 ? "PASS" : "FAIL";
    if (options.json) {
        nlohmann::ordered_json report;
        report["input"] = input.name;
        report["read"] = subjectLine(input);
        nlohmann::ordered_json& list = report["findings"] = nlohmann::ordered_json::array();
        for (const Finding& finding : findings) {
            nlohmann::ordered_json entry;
            entry["severity"] = severityName(finding.severity);
            entry["group"] = groupName(finding.group);
            entry["member"] = finding.member;
            entry["rule"] = finding.rule;
            entry["message"] = finding.message;
            if (!options.baseline.empty()) entry["inBaseline"] = finding.inBaseline;
            list.push_back(entry);
        }
        report["errors"] = errors;
        report["warnings"] = warnings;
        report["conformity"] = verdict;
        io.out << report.dump(2) << "\n";
    } else {
        Style style{io.colour};
        io.out << style.bold("check " + subjectLine(input)) << "\n";
        int shownGroup = kBlockGroup - 1;
        for (const Finding& finding : findings) {
            if (finding.group != shownGroup) {
                io.out << style.bold(groupName(finding.group)) << "\n";
                shownGroup = finding.group;
            }
            std::string level = severityName(finding.severity);
            level.resize(8, ' ');
            io.out << "  " << (finding.severity == Severity::Error ? style.old(level) : level)
                   << (finding.member.empty() ? "" : finding.member + ": ") << finding.message
                   << (finding.inBaseline ? " (in the baseline)" : "") << "\n";
        }
        io.out << (findings.empty() ? std::string("no findings")
                                    : std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                                          std::to_string(warnings) +
                                          (warnings == 1 ? " warning" : " warnings"))
               << (options.baseline.empty() ? ""
                                            : ", " + std::to_string(baselined) + " in the baseline")
               << "\n"
               << "conformity: " << (failing == 0 ? style.fresh(verdict) : style.old(verdict))
               << "\n";
    }
    if (failing != 0) throw ToolError(kExitDiffer, "");
}

}  // namespace

void addCheckCommands(Commands& commands) {
    ToolIo& io = commands.io;
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = commands.add("check", "a verdict on a block or tuning file: PASS or FAIL",
                                     {{kExitOk, "PASS"}, {kExitDiffer, "FAIL"}, kBadInputStatus},
                                     [options, &io] { check(*options, io); });
    command->add_option("INPUT", options->input,
                        "block file, FILE#SEQ or tuning file, - for standard input")
        ->type_name("")
        ->required();
    command->add_option("--limits", options->limits, "the team's rules: a limits file")
        ->type_name("LIMITS");
    command->add_option("--baseline", options->baseline,
                        "fail only on errors this block or tuning file does not have")
        ->type_name("OLD");
    addLayoutOptions(*command, options->layout);
    command->add_flag("--json", options->json, "the findings as JSON, for scripts");
    command->footer(
        "Findings that need no limits: a version other than 6 or 7, a value only --truncate "
        "would write, a tuning file that leaves members as the base block has them (a "
        "warning). With --limits, each member's rule (min, max) and each order (low below "
        "high), at the severity the file gives. Findings are grouped by LED channel, then the "
        "globals; the last line is conformity: PASS or conformity: FAIL. An error fails, a "
        "warning does not; with --baseline only an error the baseline lacks fails.\n\n"
        "A limits file is JSON: {\"format\": \"ambrix-ir-limits\", \"formatVersion\": 1, "
        "\"mSwipeCount\": {\"min\": 1, \"max\": 8, \"severity\": \"warning\"}, \"mTopRight\": "
        "{MEMBER: RULE, ...}, \"channels\": {MEMBER: RULE, ...} for every LED channel, "
        "\"order\": [{\"low\": \"channels.mSwipeCompleteLevel1Threshold\", \"high\": "
        "\"channels.mSwipeCompleteLevel2Threshold\"}]}.");
}

}  // namespace ambrix_ir
