// watch: the LED analytics and the state information over time, on fixed
// deadlines.
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include "commands.h"
#include "durations.h"
#include "errors.h"
#include "files/limits_file.h"
#include "files/reading_window.h"
#include "show/verdict.h"
#include "show/watch_chart.h"

namespace ambrix_ir {

namespace {

struct WatchOptions {
    SamplingOptions sampling;
    std::string csv, svg, limits;
};

std::string millis(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.1fms", static_cast<double>(nanoseconds) / 1e6);
    return text;
}

std::string secondsText(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", static_cast<double>(nanoseconds) / 1e9);
    return text;
}

// CSV times to the microsecond, for whoever measures the deadlines.
std::string csvSeconds(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.6f", static_cast<double>(nanoseconds) / 1e9);
    return text;
}

// The terminal's table, drawn over itself at each sample.
class LiveTable {
public:
    LiveTable(std::ostream& out, const Style& style) : out_(out), style_(style) {}

    void draw(const WatchSample& sample, const std::string& every, const ReadingWindow& window,
              const std::string& status) {
        if (lines_ > 0) out_ << "\x1b[" << lines_ << "A";
        lines_ = 0;
        line(style_.bold("sample " + std::to_string(sample.index + 1) + " at " +
                         secondsText(sample.startedNs) + " s, every " + every));
        char row[128];
        snprintf(row, sizeof row, "%-22s %12s %12s %12s", "reading", "value", "min", "max");
        line(style_.dim(row));
        bool any = window.read() > 0;
        for (size_t r = 0; r < kReadingCount; ++r) {
            snprintf(row, sizeof row, "%-22s %12s %12s %12s", readingName(r),
                     sample.readings.failure.empty() ? std::to_string(sample.readings.values[r]).c_str() : "-",
                     any ? std::to_string(window.lowest(r)).c_str() : "-",
                     any ? std::to_string(window.highest(r)).c_str() : "-");
            line(row);
        }
        line(status);
        out_.flush();
    }

private:
    void line(const std::string& text) {
        out_ << "\x1b[2K" << text << "\n";
        ++lines_;
    }
    std::ostream& out_;
    Style style_;
    int lines_ = 0;
};

std::string csvText(const std::vector<WatchSample>& samples, int64_t interval) {
    std::string text = "sample,deadline_s,time_s,late";
    for (size_t r = 0; r < kReadingCount; ++r) text += std::string(",") + readingName(r);
    text += ",failure\n";
    for (const WatchSample& sample : samples) {
        text += std::to_string(sample.index) + "," + csvSeconds(sample.index * interval) + "," +
                csvSeconds(sample.startedNs) + "," + (sample.late ? "1" : "0");
        for (size_t r = 0; r < kReadingCount; ++r) {
            text += "," + (sample.readings.failure.empty()
                               ? std::to_string(sample.readings.values[r])
                               : std::string());
        }
        std::string failure = sample.readings.failure;
        std::replace(failure.begin(), failure.end(), '"', '\'');
        text += "," + (failure.empty() ? "" : "\"" + failure + "\"") + "\n";
    }
    return text;
}

void watch(const WatchOptions& options, ToolIo& io) {
    SamplingPlan plan = samplingPlan(options.sampling);
    if (!options.csv.empty()) checkWritable(options.csv, io);
    if (!options.svg.empty()) checkWritable(options.svg, io);
    std::optional<Limits> limits;
    if (!options.limits.empty()) limits = loadLimits(options.limits, io);
    std::string every = formatDuration(plan.interval);
    HubKind hubKind = detectHubKind();
    std::string time = limits ? verdictTime() : "";  // when the window began

    Interruption interruption;
    Style style{io.colour};
    LiveTable table(io.out, style);
    std::vector<WatchSample> samples;
    ReadingWindow window;
    std::string lastProblem;
    auto each = [&](const WatchSample& sample, int64_t behind, const SamplingTotals& sofar) {
        window.add(sample);
        std::string problem;
        if (sample.late) problem = "late by " + millis(behind);
        if (!sample.readings.failure.empty()) problem = "failed: " + sample.readings.failure;
        if (io.outIsTerminal) {
            if (!problem.empty()) lastProblem = "sample " + std::to_string(sample.index + 1) + ": " + problem;
            std::string status = std::to_string(sofar.late) + " late, " + std::to_string(sofar.failed) +
                                 " failed" + (sofar.skipped > 0 ? ", " + std::to_string(sofar.skipped) + " skipped" : "") +
                                 (lastProblem.empty() ? "" : "; " + lastProblem);
            table.draw(sample, every, window, status);
        } else {
            io.out << "t=" << secondsText(sample.startedNs) << " sample=" << sample.index + 1 << " "
                   << readingsLine(sample.readings)
                   << (sample.late ? " late=" + millis(behind) : "") << "\n";
            io.out.flush();
        }
        samples.push_back(sample);
    };
    SamplingTotals totals = sampleReadings(hubKind, plan, interruption, each);
    if (!options.csv.empty()) writeOutput(options.csv, csvText(samples, plan.interval), false, io);
    if (!options.svg.empty()) writeOutput(options.svg, stripChart(samples, plan.interval), false, io);
    std::string summary = std::to_string(totals.samples) + " samples every " + every + "; " +
                          (totals.late == 0 ? "none late" : std::to_string(totals.late) + " late (at most by " + millis(totals.latest) + ")") +
                          (totals.skipped == 0 ? "" : ", " + std::to_string(totals.skipped) + " deadlines skipped") + ", " +
                          (totals.failed == 0 ? "none failed" : std::to_string(totals.failed) + " failed");
    if (limits) {
        say(io, summary);
        Verdict verdict = readingsVerdict(*limits, window, windowLine(totals, plan));
        verdict.checked.hub = hubIdentity(hubKind);
        verdict.checked.time = time;
        writeVerdict(verdict, false, style, io.out);
        if (!verdict.passes()) throw ToolError(kExitDiffer, "");
        return;
    }
    if (totals.failed > 0) throw hubFailed(summary);
    say(io, summary);
}

}  // namespace

void addWatchCommand(Commands& commands) {
    ToolIo& io = commands.io;
    auto options = std::make_shared<WatchOptions>();
    CLI::App* command = commands.add(
        "watch", "read the LED analytics and the state information over time",
        {{kExitOk, "done; with --limits, PASS"},
         {kExitHubFailed, "a sample failed; with --limits, FAIL: a limit broken or a sample failed"},
         kBadInputStatus},
        [options, &io] { watch(*options, io); });
    addSamplingOptions(*command, options->sampling, "stop after N samples");
    command->add_option("--csv", options->csv, "also write every sample to this CSV file")
        ->type_name("FILE");
    command->add_option("--svg", options->svg,
                        "also draw every reading over time to this SVG file")
        ->type_name("FILE");
    command->add_option("--limits", options->limits,
                        "end with a verdict on the readings against a limits file, as check's")
        ->type_name("LIMITS");
    command->footer(
        "Reads both diagnostic registers of the detected hub, as the library's "
        "getLedAnalytics and getStateInformation do, once per interval, until --count or --for "
        "is reached or SIGINT (Ctrl-C) ends it. Samples keep fixed deadlines (start + n "
        "intervals), so a slow one does not move the next. On a terminal a table shows each "
        "reading's value and its minimum and maximum so far, refreshed in place; otherwise one "
        "line per sample (t=SECONDS sample=N NAME=VALUE ...). A sample that starts more than "
        "a tenth of an interval after its deadline is marked late; one a whole interval late "
        "skips the deadlines it missed. A failed sample is named (node, request, system's "
        "error) and the watch goes on. --csv and --svg are written "
        "when the watch ends. With --limits the watch ends with check's verdict on the "
        "readings of every sample (min, max) and of the window (mean, spread): conformity: "
        "PASS, or FAIL when a limit was broken or a sample could not be read.");
}

}  // namespace ambrix_ir
