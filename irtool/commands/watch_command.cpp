// watch: the LED analytics and the state information over time, on fixed
// deadlines.
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>

#include "commands.h"
#include "durations.h"
#include "errors.h"
#include "held_stderr.h"
#include "core/irconfig/ir_block.h"
#include "files/limits_file.h"
#include "files/reading_window.h"
#include "names.h"
#include "report_time.h"
#include "show/block_fields.h"
#include "show/verdict.h"
#include "show/watch_chart.h"

namespace ambrix_ir {

namespace {

// Parsed values live here from option parsing until watch() runs. An empty csv, svg or limits
// means that output or verdict was not asked for, and watch() tests for exactly that.
struct WatchOptions {
    SamplingOptions sampling;
    std::string csv, svg, limits;
    std::string scale = "shared";
};

// One decimal is kept: 12,345,678 ns gives "12.3ms".
std::string millis(int64_t nanoseconds) {
    char text[32];
    snprintf(text, sizeof text, "%.1fms", static_cast<double>(nanoseconds) / 1e6);
    return text;
}

// Rounded to the millisecond for people to read: 1,234,567,890 ns gives "1.235". The CSV has its
// own finer form.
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

// The terminal's width in columns, 0 when it does not say.
size_t terminalColumns() {
    // The ioctl fails when standard output is not a terminal, and that failure also gives 0, which
    // fitted() takes as no limit.
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The terminal's table, drawn over itself at each sample. Whatever was
// written to standard error since the last draw is written where the table
// stood and the table below it, so that the table stays whole and the
// notices stay read. Each line is cut to the terminal's width: a line that
// wrapped would take two rows, and the next draw would start one too low.
class LiveTable {
public:
    LiveTable(std::ostream& out, const Style& style) : out_(out), style_(style) {}

    // The window must already hold this sample, or the min and max columns lag one draw behind the
    // value column. The cursor is left just below the table, which is where the next draw counts
    // its way up from.
    void draw(const WatchSample& sample, const std::string& every, const ReadingWindow& window,
              const std::string& status, const std::string& notices) {
        // Asked again at each draw, so that a terminal resized during the watch cuts the lines to
        // its new width.
        columns_ = terminalColumns();
        // Moves up by the rows of the last draw: title, header, one row per reading and the
        // status. The first draw must send nothing, because terminals commonly take a move of 0
        // rows as 1.
        if (lines_ > 0) out_ << "\x1b[" << lines_ << "A\r";
        // Notices can be longer or shorter than the old table, so everything from here down is
        // cleared before they are written. Without notices each row clears itself in line(), which
        // spares the screen a full wipe.
        if (!notices.empty()) out_ << "\x1b[J" << notices;
        lines_ = 0;
        // The text is cut before it is styled. The other way round, the escape sequences would
        // count towards the width, and a cut could fall inside one.
        line(style_.bold(fitted("sample " + std::to_string(sample.index + 1) + " at " +
                                secondsText(sample.startedNs) + " s, every " + every)));
        char row[128];
        snprintf(row, sizeof row, "%-22s %12s %12s %12s", "reading", "value", "min", "max");
        line(style_.dim(fitted(row)));
        // While no sample has been read the window has no lowest or highest to show, so both
        // columns get "-".
        bool any = window.read() > 0;
        for (size_t r = 0; r < kReadingCount; ++r) {
            // The strings made by to_string live until the end of the whole snprintf call, so the
            // pointers from c_str() hold while the row is formatted. Keeping such a pointer in a
            // variable first would leave it dangling.
            snprintf(row, sizeof row, "%-22s %12s %12s %12s", readingName(r),
                     sample.readings.failure.empty() ? std::to_string(sample.readings.values[r]).c_str() : "-",
                     any ? std::to_string(window.lowest(r)).c_str() : "-",
                     any ? std::to_string(window.highest(r)).c_str() : "-");
            line(fitted(row));
        }
        line(fitted(status));
        out_.flush();
    }

private:
    // The length is counted in bytes, and a width of 0 leaves the text whole.
    std::string fitted(const std::string& text) const {
        return columns_ > 0 && text.size() > columns_ ? text.substr(0, columns_) : text;
    }
    // Erases the row first, so that a shorter text leaves no tail of the older one, and counts the
    // row for the next draw's move up. A row written round this method would put that count out.
    void line(const std::string& text) {
        out_ << "\x1b[2K" << text << "\n";
        ++lines_;
    }
    std::ostream& out_;
    Style style_;
    size_t columns_ = 0;
    int lines_ = 0;
};

// The fields of the block that differ between two reads of it, by name,
// in the layout the hub gives the block's version.
std::string blockChange(const stm401_ir_config& before, const stm401_ir_config& after,
                        HubKind hubKind) {
    // The layout comes from the newer block, so when the version itself changes the fields go by
    // the new version's names. An unknown version leaves the layout empty.
    std::optional<TuningLayout> layout;
    if (isKnownVersion(after.config_version)) layout = layoutFor(after.config_version, hubKind);
    const uint8_t* x = blockBytes(&before);
    const uint8_t* y = blockBytes(&after);
    std::string names;
    for (const Field& field : blockFields(layout)) {
        // Fields are compared as raw bytes over their width, so nothing has to be decoded and a
        // change of any bit counts.
        if (memcmp(x + field.offset, y + field.offset, field.width) == 0) continue;
        std::string name = field.kind == FieldKind::Header || field.kind == FieldKind::Member
                               ? field.name()
                               : "bytes " + byteRange(field.offset, field.width);
        // Names are joined with ", "; two equal blocks give an empty string.
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

// What the picture says of the hub: its node and firmware, asked once.
ChartSource chartSource(HubKind hubKind, time_t started) {
    // Without a hub the source keeps "no hub" and no firmware, and no node is asked.
    ChartSource source{"no hub", std::nullopt, started};
    if (hubKind == HubKind::None) return source;
    source.hub = std::string(detectedHubNode(hubKind)) + " (" + hubName(hubKind) + ")";
    source.firmware = askVersion(detectedHubNode(hubKind)).version;
    return source;
}

// The deadline is worked out from the index, not measured: at an interval of 100 ms the sample
// with index 3 is written as sample 4 with deadline 0.300000. Failed samples keep their row with
// empty value columns, so every row has as many columns as the header.
std::string csvText(const std::vector<WatchSample>& samples, int64_t interval) {
    std::string text = "sample,deadline_s,time_s,late";
    for (size_t r = 0; r < kReadingCount; ++r) text += std::string(",") + readingName(r);
    text += ",failure\n";
    for (const WatchSample& sample : samples) {
        text += std::to_string(sample.index + 1) + "," + csvSeconds(sample.index * interval) + "," +
                csvSeconds(sample.startedNs) + "," + (sample.late ? "1" : "0");
        for (size_t r = 0; r < kReadingCount; ++r) {
            text += "," + (sample.readings.failure.empty()
                               ? std::to_string(sample.readings.values[r])
                               : std::string());
        }
        std::string failure = sample.readings.failure;
        // The failure text is written between double quotes, so that its commas do not split the
        // column. A double quote within it would end the field early and becomes a single one.
        std::replace(failure.begin(), failure.end(), '"', '\'');
        text += "," + (failure.empty() ? "" : "\"" + failure + "\"") + "\n";
    }
    return text;
}

// Runs in three stages: everything that can be refused beforehand, then the sampling with its
// callback, then the files, the summary and the verdict.
void watch(const WatchOptions& options, ToolIo& io) {
    SamplingPlan plan = samplingPlan(options.sampling);
    // Output paths and the limits file are tried before the first sample, so that a mistake in
    // them stops the command at once and not after a long watch.
    if (!options.csv.empty()) checkWritable(options.csv, io);
    if (!options.svg.empty()) checkWritable(options.svg, io);
    std::optional<Limits> limits;
    if (!options.limits.empty()) limits = loadLimits(options.limits, io);
    std::string every = formatDuration(plan.interval);
    HubKind hubKind = detectHubKind();
    std::string time = limits ? verdictTime() : "";  // when the window began
    // Any word but "strip" gives the shared scale.
    ChartScale scale = options.scale == "strip" ? ChartScale::Strip : ChartScale::Shared;
    // Only the picture marks applies: the block is read at each sample for it alone.
    const bool readsBlock = !options.svg.empty();
    std::optional<ChartSource> source;
    // Filled exactly when a picture was asked for; the dereference of source at the end relies on
    // the same condition.
    if (readsBlock) source = chartSource(hubKind, reportTime());
    stm401_ir_config lastBlock{};
    bool haveBlock = false;

    Interruption interruption;
    Style style{io.colour};
    LiveTable table(io.out, style);
    std::vector<WatchSample> samples;
    ReadingWindow window;
    std::string lastProblem;
    std::optional<HeldStderr> held;
    // Standard error is held only while a table is drawn. The callback's terminal branch tests the
    // same flag, so held has a value wherever take() is called.
    if (io.outIsTerminal) held.emplace(STDOUT_FILENO);
    // Called with each sample as it is taken. It works on a copy, because the block change is
    // added to the sample before it is stored.
    auto each = [&](const WatchSample& read, int64_t behind, const SamplingTotals& sofar) {
        WatchSample sample = read;
        if (readsBlock) {
            stm401_ir_config block;
            // A failed read leaves lastBlock alone, so the next good read is compared with the
            // last block that was read, and a change made in between is marked there. The first
            // good read has nothing to compare with and marks nothing.
            if (readBlock(hubKind, &block) == 0) {
                if (haveBlock) sample.blockChange = blockChange(lastBlock, block, hubKind);
                lastBlock = block;
                haveBlock = true;
            }
        }
        // Comes before the draw, so that min and max include the sample on show.
        window.add(sample);
        std::string problem;
        if (sample.late) problem = "late by " + millis(behind);
        // Replaces a lateness noted just above: for a sample both late and failed, the failure is
        // what the status line tells.
        if (!sample.readings.failure.empty()) problem = "failed: " + sample.readings.failure;
        if (io.outIsTerminal) {
            // Kept across samples, so that a problem stays readable in the status line after good
            // samples follow, as in "sample 4: late by 12.3ms", until a newer one takes its place.
            if (!problem.empty()) lastProblem = "sample " + std::to_string(sample.index + 1) + ": " + problem;
            std::string status = std::to_string(sofar.late) + " late, " + std::to_string(sofar.failed) +
                                 " failed" + (sofar.skipped > 0 ? ", " + std::to_string(sofar.skipped) + " skipped" : "") +
                                 (lastProblem.empty() ? "" : "; " + lastProblem);
            table.draw(sample, every, window, status, held->take());
        } else {
            io.out << "t=" << secondsText(sample.startedNs) << " sample=" << sample.index + 1 << " "
                   << readingsLine(sample.readings)
                   << (sample.late ? " late=" + millis(behind) : "") << "\n";
            io.out.flush();
        }
        // Must stay last, since the sample is moved from here.
        samples.push_back(std::move(sample));
    };
    SamplingTotals totals = sampleReadings(hubKind, plan, interruption, each);
    // Ends the hold on standard error before the files and the summary are written, as no further
    // draw will take what it collected.
    held.reset();
    if (!options.csv.empty()) writeOutput(options.csv, csvText(samples, plan.interval), false, io);
    if (!options.svg.empty()) {
        writeOutput(options.svg, stripChart(samples, plan.interval, *source, scale), false, io);
    }
    // Reads, for instance, "50 samples every 100ms; 2 late (at most by 12.3ms), 1 deadlines
    // skipped, none failed".
    std::string summary = std::to_string(totals.samples) + " samples every " + every + "; " +
                          (totals.late == 0 ? "none late" : std::to_string(totals.late) + " late (at most by " + millis(totals.latest) + ")") +
                          (totals.skipped == 0 ? "" : ", " + std::to_string(totals.skipped) + " deadlines skipped") + ", " +
                          (totals.failed == 0 ? "none failed" : std::to_string(totals.failed) + " failed");
    // With limits the verdict settles the exit status, and the return keeps a failed sample from
    // raising the hub error below.
    if (limits) {
        say(io, summary);
        Verdict verdict = readingsVerdict(*limits, window, windowLine(totals, plan));
        verdict.checked.hub = hubIdentity(hubKind);
        verdict.checked.time = time;
        writeVerdict(verdict, false, style, io.out);
        // The verdict has been written already, so the error carries only the exit status and no
        // message.
        if (!verdict.passes()) throw ToolError(kExitDiffer, "");
        return;
    }
    // The summary becomes the error's message here, which is why it is not also said.
    if (totals.failed > 0) throw hubFailed(summary);
    say(io, summary);
}

}  // namespace

// The options are held by a shared pointer that the callback copies. The parser writes into their
// members through references after this function has returned, so they must outlive it; io is
// captured by reference and must outlive the commands too.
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
    command
        ->add_option("--scale", options->scale,
                     "the picture's value scale: shared (one per kind of reading: the LED "
                     "analytics, the state, the state's times) or strip (each reading its own); "
                     "default shared")
        ->type_name("SCALE")
        ->transform(oneOf({"shared", "strip"}));
    command->add_option("--limits", options->limits,
                        "end with a verdict on the readings against a limits file, as check's")
        ->type_name("LIMITS");
    command->footer(
        "Reads both diagnostic registers of the detected hub, as the library's "
        "getLedAnalytics and getStateInformation do, once per interval, until --count or --for "
        "is reached or SIGINT (Ctrl-C) ends it. Samples keep fixed deadlines (start + n "
        "intervals), so a slow one does not move the next. On a terminal a table shows each "
        "reading's value and its minimum and maximum so far, refreshed in place, with whatever "
        "comes on standard error meanwhile (the hub's notices) written above it; otherwise one "
        "line per sample (t=SECONDS sample=N NAME=VALUE ...). Samples are numbered from 1 in "
        "every form, the table, the lines, --csv and --svg: sample N is due at start + N - 1 "
        "intervals. "
        "A sample that starts more than "
        "a tenth of an interval after its deadline is marked late; one a whole interval late "
        "skips the deadlines it missed. A failed sample names the node, the call that "
        "failed (open, or the ioctl and its request), the register and the system's error, "
        "and the watch goes on. --csv and --svg are written "
        "when the watch ends. The picture names the hub, its firmware and the start (UTC, or "
        "SOURCE_DATE_EPOCH); for it the IR configuration block is read at each sample too, "
        "and a block changed since the sample before is marked as an apply, with the fields "
        "that changed. With --limits the watch ends with check's verdict on the "
        "readings of every sample (min, max) and of the window (mean, spread): conformity: "
        "PASS, or FAIL when a limit was broken or a sample could not be read.");
}

}  // namespace ambrix_ir
