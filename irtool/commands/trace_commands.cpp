// trace show and trace diff: hub traces as a person or a script reads them.
// Reading, showing and comparing are the trace reader's (trace/read/trace_view.h);
// here are the command lines and how the reader's statuses end the tool.
#include <memory>
#include <sstream>
#include <string>

#include "commands.h"
#include "errors.h"
#include "files/trace_blocks.h"
#include "trace/read/trace_view.h"

namespace ambrix_ir {
namespace {

struct TraceOptions {
    std::string first;
    std::string second;
    bool json = false;
    bool perThread = false;
    bool who = false;
};

// The reader's bad input becomes the tool's error message; traces that part
// end with their status, the report being on standard output already. What
// the reader says of a trace it read (a torn last line) is said as the tool's.
void finish(int status, const std::ostringstream& problems, ToolIo& io) {
    std::string message = problems.str();
    if (!message.empty() && message.back() == '\n') message.pop_back();
    if (status == kExitBadInput) throw badInput(message);
    if (!message.empty()) say(io, message);
    if (status != kExitOk) throw ToolError(status, "");
}

}  // namespace

void addTraceCommands(Commands& commands) {
    ToolIo& io = commands.io;
    CLI::App* group = commands.group(
        "trace", "read hub traces: one shown, or where two part",
        {{kExitOk, "shown, or the traces agree"}, {kExitDiffer, "the traces part"}, kBadTraceStatus});
    group->footer("A trace is what the simulated hub (AMBRIX_SIM_RECORD) or libambrix_record.so "
                  "wrote: a header line, then one JSON object per existence test, open and "
                  "request. Traces are read from regular files, never from standard input or a "
                  "pipe; save one to a file first.");

    auto show = std::make_shared<TraceOptions>();
    CLI::App* showCommand = commands.add(
        "show", "each event of a trace as a line a person reads",
        {{kExitOk, "shown"}, kBadTraceStatus},
        [show, &io] {
            std::ostringstream problems;
            finish(trace::runTraceShow(traceSource(show->first, io), show->json, show->who, io.out, problems), problems, io);
        },
        group);
    showCommand->add_option("FILE", show->first, "the trace")->type_name("")->required();
    showCommand->add_flag("--json", show->json, "one JSON object per event, for scripts");
    showCommand->add_flag("--who", show->who,
                          "each exchange's process (\"pid\", from format 3) and thread (\"tid\") after its time");
    showCommand->footer("Node, request, and result or error text of each event; a register frame "
                        "decoded (register, length byte, values in the frame's byte order); for "
                        "each IR_CONFIG_SET the members that changed against the IR_CONFIG_GET "
                        "before it, named from the library's tables.");

    auto diff = std::make_shared<TraceOptions>();
    CLI::App* diffCommand = commands.add(
        "diff", "where two traces part",
        {{kExitOk, "the traces agree"}, {kExitDiffer, "the traces part"}, kBadTraceStatus},
        [diff, &io] {
            std::ostringstream problems;
            finish(trace::runTraceDiff(traceSource(diff->first, io), traceSource(diff->second, io), diff->json, diff->perThread,
                                       io.out, problems),
                   problems, io);
        },
        group);
    diffCommand->add_option("A", diff->first, "the first trace")->type_name("")->required();
    diffCommand->add_option("B", diff->second, "the second trace")->type_name("")->required();
    diffCommand->add_flag("--json", diff->json, "the answer as one JSON object, for scripts");
    diffCommand->add_flag("--per-thread", diff->perThread,
                          "each thread's exchanges compared in their own order (a thread is its process's); "
                          "one thread and the same exchanges on two part");
    diffCommand->footer("The first exchange in which the traces differ and each field that "
                        "differs (for bytes, the first differing byte and the member it falls "
                        "in). Times, threads and descriptor numbers are not compared.");

    addTraceBlockCommands(commands, group);
    addTraceToolCommands(commands, group);
}

}  // namespace ambrix_ir
