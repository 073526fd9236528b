// check: a verdict on a block, a tuning file or the live hub, from the
// block's own structure and from a team's limits file, with a window of
// the hub's readings where the limits bound them.
#include <set>
#include <vector>

#include "commands.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "errors.h"
#include "files/hub_messages.h"
#include "files/inputs.h"
#include "files/limits_file.h"
#include "files/member_values.h"
#include "files/reading_window.h"
#include "interruption.h"
#include "names.h"
#include "show/verdict.h"

namespace ambrix_ir {

namespace {

// Judges one subject, a file or the detected hub, and ends as PASS or FAIL. check() brings either
// kind of subject into a MemberValues, collects Findings from it in a Verdict, marks those a
// baseline already has and writes the result. For the live hub, hubBlock supplies the values and
// sampleWindow fills the ReadingWindow that readingFindings judges later. A FAIL leaves as a
// ToolError with an empty message, after the verdict has been written.
struct CheckOptions {
    std::string input, limits, baseline;
    LayoutOptions layout;
    bool json = false;
    bool live = false;
    SamplingOptions sampling;
};

// A tuning file of a known version is described by its version alone, as in "name, version 7".
// Anything else with a layout gets the layout too, and a subject with neither keeps its bare
// label.
std::string subjectLine(const MemberValues& input) {
    std::string text = input.label;
    if (input.isTuning && isKnownVersion(input.version)) {
        text += ", version " + std::to_string(input.version);
    } else if (input.layout) {
        text += ", " + layoutLabel(input.version, *input.layout);
    }
    return text;
}

// The detected hub's block, as read does.
MemberValues hubBlock(HubKind hubKind) {
    LoadedBlock loaded;
    // Zero means the block was read; any other value is passed on as the error of the irConfigGet
    // request.
    if (int error = readBlock(hubKind, &loaded.block)) {
        throw hubFailed(exchangeFailure(hubKind, detectedHub(hubKind),
                                        hub_request::forHubKind(hubKind).irConfigGet, error));
    }
    loaded.name = detectedHubNode(hubKind);
    loaded.label = loaded.name + ": the block as read";
    loaded.hub = hubKind;
    int version = loaded.block.config_version;
    // A block of an unknown version keeps an empty layout and goes on, so that the version can
    // become a finding instead of ending the command.
    if (isKnownVersion(version)) loaded.layout = layoutFor(version, hubKind);
    // Empty options, because the hub kind has already settled the layout; --live also excludes
    // --hub and --layout.
    return blockMemberValues(loaded, LayoutOptions{});
}

// A window of the live hub's readings, for the limits' reading rules.
std::string sampleWindow(HubKind hubKind, const SamplingOptions& options, ReadingWindow& window) {
    SamplingPlan plan = samplingPlan(options);
    Interruption interruption;
    // The result comes in two parts: the callback adds each sample to the caller's window, and the
    // returned text describes how the sampling went. The callback ignores the running totals
    // because the final ones are returned.
    SamplingTotals totals = sampleReadings(hubKind, plan, interruption,
                                           [&](const WatchSample& sample, int64_t, const SamplingTotals&) { window.add(sample); });
    return windowLine(totals, plan);
}

// Takes the options by value because the sampling count is changed below, and the registered
// struct should stay as it was parsed.
void check(CheckOptions options, ToolIo& io) {
    // Exactly one source is allowed. The test compares two truths, "live" and "an input was
    // given": both true or both false is refused, so --live with a file stops here, and so does a
    // bare check.
    if (options.live == !options.input.empty()) {
        throw badInput(options.live ? "--live checks the hub: give no BLOCK|TUNING"
                                    : "give BLOCK|TUNING, or --live for the hub's block");
    }
    // Each comparison counts as 0 or 1, so the sum is the number of inputs that want standard
    // input, which can be read through only once.
    int stdinUses = (options.input == "-") + (options.limits == "-") + (options.baseline == "-");
    if (stdinUses > 1) throw badInput("only one of BLOCK|TUNING, --limits and --baseline can be standard input");
    // The count has a default of 10, so it would stand beside a --for duration even when the user
    // gave no --count; zero takes it out.
    if (!options.sampling.forDuration.empty()) options.sampling.count = 0;
    std::optional<Limits> limits;
    if (!options.limits.empty()) limits = loadLimits(options.limits, io);
    Verdict verdict;
    verdict.checked.time = verdictTime();
    // Points into the local limits above, which must not be reset or moved while the verdict is in
    // use. Null means no limits file was given.
    verdict.checked.limits = limits ? &*limits : nullptr;
    // Without reading rules the hub is not sampled at all: a window nobody judges would only cost
    // time.
    bool readings = limits && !limits->readings.empty();
    MemberValues input;
    ReadingWindow window;
    if (options.live) {
        if (readings) samplingPlan(options.sampling);  // bad options before the hub is touched
        HubKind hubKind = detectHubKind();
        input = hubBlock(hubKind);
        verdict.checked.hub = hubIdentity(hubKind);
        if (readings) verdict.checked.window = sampleWindow(hubKind, options.sampling, window);
    } else {
        input = loadMemberValues(options.input, options.layout, io);
        // Not an error: the verdict records that the reading rules were left out, and the member
        // rules are still applied.
        if (readings) verdict.checked.readingsSkipped = "a file holds no readings; check --live reads them";
    }
    verdict.title = "check " + subjectLine(input);
    verdict.input = input.name;
    verdict.read = subjectLine(input);
    verdict.checked.digestOf = input.isTuning ? "tuning file" : "block";
    verdict.checked.content = input.content;
    verdict.checked.trace = input.trace;
    // Also runs with a null limits pointer, for the findings that need no limits file.
    verdict.findings = memberFindings(input, verdict.checked.limits);
    // Asks for limits, not for reading rules: with limits that hold none, the window arrives here
    // empty.
    if (options.live && limits) {
        std::vector<Finding> read = readingFindings(window, *limits);
        verdict.findings.insert(verdict.findings.end(), read.begin(), read.end());
    }
    // Comes after the last finding is added and before any key() is taken. The baseline's list
    // goes through the same call, so the two are compared in the same state.
    completeFindings(verdict);
    if (!options.baseline.empty()) {
        // Judged with the same limits and layout options as the subject, so a difference comes
        // from the values and not from the rules. A baseline has no window, so no reading findings
        // go into it.
        MemberValues baseline = loadMemberValues(options.baseline, options.layout, io);
        Verdict old;
        old.checked.limits = verdict.checked.limits;
        old.findings = memberFindings(baseline, verdict.checked.limits);
        completeFindings(old);
        // Findings count as the same when their keys are equal; several with one key fall together
        // in the set.
        std::set<std::string> known;
        for (const Finding& finding : old.findings) known.insert(finding.key());
        for (Finding& finding : verdict.findings) finding.inBaseline = known.count(finding.key()) != 0;
        verdict.withBaseline = true;
    }
    writeVerdict(verdict, options.json, Style{io.colour}, io.out);
    // Asked last, since inBaseline and withBaseline must be set before passes() is called.
    if (!verdict.passes()) throw ToolError(kExitDiffer, "");
}

}  // namespace

void addCheckCommands(Commands& commands) {
    ToolIo& io = commands.io;
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = commands.add(
        "check", "a verdict on a block, a tuning file or the live hub: PASS or FAIL",
        {{kExitOk, "PASS"}, {kExitDiffer, "FAIL; with --live, also a hub exchange that failed"}, kBadInputStatus},
        [options, &io] { check(*options, io); });
    // Not marked as required, because --live stands in for it; check() insists on one of the two.
    command->add_option("INPUT", options->input,
                        "block file, FILE#SEQ or tuning file, - for standard input")
        ->type_name("");
    CLI::Option* live = command->add_flag(
        "--live", options->live,
        "check the detected hub: its block, and a window of its readings where the limits bound them");
    command->add_option("--limits", options->limits, "the team's rules: a limits file")
        ->type_name("LIMITS");
    command->add_option("--baseline", options->baseline,
                        "fail only on errors this block or tuning file does not have")
        ->type_name("OLD");
    addLayoutOptions(*command, options->layout);
    command->add_flag("--json", options->json, "the findings as JSON, for scripts");
    // Set before parsing, so it holds unless --count overwrites it.
    options->sampling.count = 10;
    addSamplingOptions(*command, options->sampling, "with --live, the samples of the window; default 10");
    // get_option throws for a name it does not know, so this loop and the next must follow
    // addSamplingOptions and addLayoutOptions.
    for (const char* name : {"--every", "--count", "--for"}) command->get_option(name)->needs(live);
    // The hub read is the layout.
    for (const char* name : {"--hub", "--layout"}) live->excludes(command->get_option(name));
    command->footer(
        "Findings that need no limits: a version other than 6 or 7, a value only --truncate "
        "would write, a tuning file that leaves members as the base block has them (a "
        "warning). With --limits, each member's rule (min, max) and each order (low below "
        "high), at the severity the file gives, and a warning for each bound that can never "
        "fail for its field. --live checks the detected hub's block and, where the limits "
        "bound readings, a window of its readings (--count samples, default 10, --every "
        "interval, default 100ms, or --for a duration): every sample's min and max, the "
        "window's mean and spread; a sample that cannot be read fails. Above the findings, "
        "what was checked: the limits file and its note, the rules of each kind applied, the "
        "hub and its firmware (--live), the time in UTC (SOURCE_DATE_EPOCH fixes it), the "
        "block's SHA-256 and the trace and exchange it came from. Findings are grouped: the "
        "limits file, the block, each LED channel, the globals, the readings; the last line "
        "is conformity: PASS or conformity: FAIL. An error fails, a warning does not; with "
        "--baseline only an error the baseline lacks fails.\n\n"
        "A limits file is JSON: {\"format\": \"ambrix-ir-limits\", \"formatVersion\": 1, "
        "\"mSwipeCount\": {\"min\": 1, \"max\": 8, \"severity\": \"warning\"}, \"mTopRight\": "
        "{MEMBER: RULE, ...}, \"channels\": {MEMBER: RULE, ...} for every LED channel, "
        "\"order\": [{\"low\": \"channels.mSwipeCompleteLevel1Threshold\", \"high\": "
        "\"channels.mSwipeCompleteLevel2Threshold\"}], \"readings\": {READING: {\"min\": N, "
        "\"max\": N, \"mean\": {\"min\": N, \"max\": N}, \"spread\": {\"max\": N}}} by the "
        "names watch shows}. Bounds are Java ints.");
}

}  // namespace ambrix_ir
