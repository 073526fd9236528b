// trace export, cut, merge, renumber, stats and ring: traces turned into
// other traces, a Perfetto trace or a summary, and a flight recorder's ring
// file turned into a trace. The work is the trace library's;
// here are the command lines and the outputs, written whole or not at all.
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "files/trace_blocks.h"
#include "io.h"
#include "trace/read/ring_file.h"
#include "trace/read/trace_edit.h"
#include "trace/read/trace_stats.h"
#ifdef AMBRIX_HAVE_PERFETTO
#include "trace/read/perfetto_export.h"
#endif

namespace ambrix_ir {
namespace {

// Makes new files out of recorded traces, or sums one up. Commands that produce a file hand a
// lambda to writeEdited, which stages the output, runs the library call, reads the result back
// where it should be a trace, and commits last. The summary goes straight to io.out instead. Input
// paths are checked before an output is opened. One option struct serves all the commands: each
// has its own instance and binds just the fields it uses.
struct EditOptions {
    std::vector<std::string> traces;
    std::string output = "-";
    uint64_t from = 0;
    std::optional<uint64_t> to;
    bool perfetto = false;
    bool json = false;
    bool sideBySide = false;
};

// Drops one trailing newline, so the text can stand inside an error or a remark; line breaks
// further in are kept. An empty result tells the caller there is nothing to say.
std::string message(const std::ostringstream& problems) {
    std::string text = problems.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Runs `edit` into `output`; what it wrote is read back as a trace before
// it goes in place, so a result that would not read is never written.
template <typename Edit>
void writeEdited(const std::string& output, bool checkTrace, bool binary, ToolIo& io, Edit edit) {
    // The output stays staged until the commit at the end, so a throw from edit or from a check
    // comes before the result is put in place. edit gets one stream for the result and one for its
    // problems, and returns a status.
    OutputFile file(output, binary, io);
    std::ostringstream problems;
    int status = edit(file.stream(), problems);
    // The problems text has two roles: with a failing status it is the error, with kExitOk a
    // remark that lets the work go on. The remark is said before the read-back check, so it can
    // precede a refusal.
    if (status != kExitOk) throw badInput(message(problems));
    if (!message(problems).empty()) say(io, message(problems));
    // checkEdited gets the staged file by its path, so bytes still held in the stream's buffer
    // would be missing from what it reads.
    file.stream().flush();
    if (checkTrace) {
        std::string bad = trace::checkEdited(file.stagedPath());
        if (!bad.empty()) {
            size_t colon = bad.find("line ");
            throw badInput("the result would not read as a trace (" +
                           (colon == std::string::npos ? bad : bad.substr(colon)) + "); nothing written");
        }
    }
    file.commit();
}

// Binds the option to the caller's string, which has to live until parsing has run. Without -o the
// string is left alone, so the "-" set in EditOptions stands.
void addOutput(CLI::App& command, std::string& output) {
    command.add_option("-o,--output", output, "write the result here, whole or not at all; - for standard output "
                                              "(the default)")
        ->type_name("FILE");
}

}  // namespace

// Each callback shares ownership of its EditOptions, because parsing and running happen after this
// function has returned. traces is a vector even where one file is taken; required and expected(1)
// on those options are what make front() valid in the callbacks.
void addTraceToolCommands(Commands& commands, CLI::App* group) {
    ToolIo& io = commands.io;

    auto exported = std::make_shared<EditOptions>();
    CLI::App* exportCommand = commands.add(
        "export", "a trace in another tool's format: Perfetto's",
        {kDoneStatus, kBadTraceStatus},
        [exported, &io] {
            // The flag has to be given even though it is the one format on offer; a bare export is
            // refused before the input is looked at.
            if (!exported->perfetto) throw badInput("say which format: --perfetto");
            const std::string& path = exported->traces.front();
            refuseNonTraceFile(path);
#ifdef AMBRIX_HAVE_PERFETTO
            // The result is protobuf, not a trace, so the read-back check is off and the output is
            // opened as binary.
            writeEdited(exported->output, false, true, io,
                        [&](std::ostream& out, std::ostream& err) { return trace::exportPerfetto(path, out, err); });
#else
            throw badInput("this ambrix-ir was built without protobuf: no --perfetto export");
#endif
        },
        group);
    exportCommand->add_option("FILE", exported->traces, "the trace")->type_name("")->required()->expected(1);
    exportCommand->add_flag("--perfetto", exported->perfetto, "Perfetto's protobuf trace format (.pftrace)");
    addOutput(*exportCommand, exported->output);
    exportCommand->footer("A track per thread under the process and per node under each thread; a slice per "
                          "exchange named by its request, with its result, errno, decoded frame values and, for "
                          "an IR_CONFIG_SET, the members it changed as arguments; a counter track per LED "
                          "analytics and state field; a flow from each IR_CONFIG_GET to the IR_CONFIG_SET of its "
                          "read-modify-write. Open it at ui.perfetto.dev, \"Open trace file\".");

    auto cut = std::make_shared<EditOptions>();
    CLI::App* cutCommand = commands.add(
        "cut", "the exchanges from one sequence number to another, as a trace",
        {kDoneStatus, kBadTraceStatus},
        [cut, &io] {
            const std::string& path = cut->traces.front();
            refuseNonTraceFile(path);
            writeEdited(cut->output, true, false, io, [&](std::ostream& out, std::ostream& err) {
                // Without --to the option stays empty, and UINT64_MAX then sets no upper limit on
                // the sequence numbers kept.
                return trace::cutTrace(path, cut->from, cut->to.value_or(UINT64_MAX), out, err);
            });
        },
        group);
    cutCommand->add_option("FILE", cut->traces, "the trace")->type_name("")->required()->expected(1);
    cutCommand->add_option("--from", cut->from, "the first exchange kept (trace show's #N)")
        ->type_name("SEQ")
        ->transform(sequenceNumber())
        ->required();
    cutCommand->add_option("--to", cut->to, "the last exchange kept (default: the trace's last)")
        ->type_name("SEQ")
        ->transform(sequenceNumber());
    addOutput(*cutCommand, cut->output);
    cutCommand->footer("The header and the lines of the exchanges kept, as they were, numbered from 1: a fault "
                       "fixture that reads, shows, diffs and replays like any trace. Only the lines kept are read: "
                       "those before them are passed over unread, and none after them is read.");

    auto merge = std::make_shared<EditOptions>();
    CLI::App* mergeCommand = commands.add(
        "merge", "the traces of several processes as one, in the order things happened",
        {kDoneStatus, kBadTraceStatus},
        [merge, &io] {
            // Goes through the whole list before writeEdited opens the output, so a bad last path
            // is refused before any merging starts.
            for (const std::string& path : merge->traces) refuseNonTraceFile(path);
            writeEdited(merge->output, true, false, io, [&](std::ostream& out, std::ostream& err) {
                return trace::mergeTraces(merge->traces, merge->sideBySide, out, err);
            });
        },
        group);
    // The parser refuses a single trace, as there is nothing to merge; the upper limit, 1 << 16,
    // is 65536 paths.
    mergeCommand->add_option("TRACES", merge->traces, "the traces")->type_name("")->required()->expected(2, 1 << 16);
    mergeCommand->add_flag("--side-by-side", merge->sideBySide,
                           "traces of several boots, each boot's from the same zero (their clocks are not one)");
    addOutput(*mergeCommand, merge->output);
    mergeCommand->footer("One time base, that of the trace that started first, on the clock the headers name; "
                         "each process keeps its own threads (a thread number two recordings of one process "
                         "share is renumbered in the later one; the cuts of one recording keep their threads "
                         "whole). Traces on other clocks, without a clock (version 1), from other tables or, "
                         "without --side-by-side, of other boots are refused; a trace that names no boot is "
                         "said.");

    auto renumber = std::make_shared<EditOptions>();
    CLI::App* renumberCommand = commands.add(
        "renumber", "a hand-edited trace numbered again from 1",
        {kDoneStatus, kBadTraceStatus},
        [renumber, &io] {
            const std::string& path = renumber->traces.front();
            refuseNonTraceFile(path);
            // The read-back check is on, so damage from the hand edit that new numbers do not mend
            // is refused rather than written.
            writeEdited(renumber->output, true, false, io, [&](std::ostream& out, std::ostream& err) {
                return trace::renumberTrace(path, out, err);
            });
        },
        group);
    renumberCommand->add_option("FILE", renumber->traces, "the trace")->type_name("")->required()->expected(1);
    addOutput(*renumberCommand, renumber->output);
    renumberCommand->footer("After lines were deleted or moved by hand: every event numbered in file order, "
                            "blank lines and a torn last line left out (the torn line said); times that go back "
                            "in that order are said. The result is checked as any trace before it is written.");

    auto stats = std::make_shared<EditOptions>();
    CLI::App* statsCommand = commands.add(
        "stats", "a trace summed up for a bug report",
        {kDoneStatus, kBadTraceStatus},
        [stats, &io] {
            refuseNonTraceFile(stats->traces.front());
            std::ostringstream problems;
            // The report goes to io.out with nothing staged, so part of it may already be out when
            // a failing status throws. checkOutput comes last because it concerns the stream after
            // the report was written.
            int status = trace::runTraceStats(stats->traces.front(), stats->json, io.out, problems);
            if (status != kExitOk) throw badInput(message(problems));
            if (!message(problems).empty()) say(io, message(problems));
            checkOutput(io);
        },
        group);
    statsCommand->add_option("FILE", stats->traces, "the trace")->type_name("")->required()->expected(1);
    statsCommand->add_flag("--json", stats->json, "one JSON object, for scripts");
    statsCommand->footer("Per node and request: the count, failures by errno and the duration percentiles; the "
                         "busiest second, the firmware versions the trace saw, and what a bug report should "
                         "carry.");

    auto ring = std::make_shared<EditOptions>();
    CLI::App* ringCommand = commands.add(
        "ring", "a flight recorder's ring file as a trace",
        {kDoneStatus, kBadTraceStatus},
        [ring, &io] {
            const std::string& path = ring->traces.front();
            // The input is a ring file, not a trace, so the trace file test of the other commands
            // does not fit, and standard input alone is refused here. The converted result is a
            // trace and does get the read-back check.
            refuseStandardInput(path);
            writeEdited(ring->output, true, false, io, [&](std::ostream& out, std::ostream& err) {
                return trace::convertRingFile(path, out, err);
            });
        },
        group);
    ringCommand->add_option("FILE", ring->traces, "the ring file (the trace's name and .ring)")
        ->type_name("")
        ->required()
        ->expected(1);
    addOutput(*ringCommand, ring->output);
    ringCommand->footer("The last exchanges the process stored (AMBRIX_RECORD_RING), in the order they were "
                        "made, with their durations, under the recorder's header; those the ring no longer "
                        "holds, and any torn by the process's end, are said as left out by the flight "
                        "recorder. The ring of a running process is read as it stands, without stopping it.");
}

}  // namespace ambrix_ir
