/*
 * Holds three constant tables of documentation text and hands each out by reference. Each function
 * builds its vector in a function-local static at its first call, which C++ does once even when
 * several threads arrive together, and later calls return that same object. The functions share no
 * state and can be called in any order. Rows are filled by position, so the order of the strings
 * in a row must follow the order of the fields in the struct.
 */
#include "doc_tables.h"

namespace ambrix_ir {

// Nothing here reads the environment: the texts describe what other code does with each variable,
// defaults and refusals included, so a change in that code has to be carried over by hand.
const std::vector<EnvironmentVariable>& environmentVariables() {
    // Long meanings are written as several literals that the compiler joins with nothing between
    // them, so a piece that runs on needs its own space at the end. The commas matter as much: one
    // left out between two fields joins them into one string and leaves the last field of the row
    // null.
    static const std::vector<EnvironmentVariable> kVariables = {
        {"NO_COLOR", "the tool",
         "set, even empty: no colour, even on a terminal (without it, colour on a terminal only)"},
        {"SOURCE_DATE_EPOCH", "the tool",
         "seconds since 1970: the time verdicts and pictures carry, in place of the current "
         "time, so that the same inputs write the same files"},
        {"TMPDIR", "the tool",
         "the folder under whose ambrix-ir folder an output written in place (standard output, "
         "a FIFO, a device) is staged whole before it is copied there; default /tmp"},
        {"BROWSER", "serve --open",
         "the browser the page is opened in (the first of a list separated by colons); unset: "
         "xdg-open"},
        {"XDG_RUNTIME_DIR", "serve --open",
         "where the page that sends the browser on to the address (with its token) is written, "
         "readable by this user alone; unset: /tmp"},
        {"XDG_CACHE_HOME", "serve",
         "the folder under whose ambrix-ir/serve the page's working set and the running "
         "server's address are kept, when AMBRIX_SIM_STATE is not set; unset: ~/.cache"},
        {"AMBRIX_SIM_NODES", "the simulated hub (libambrix_sim.so)",
         "the simulated hub's nodes by name, separated by commas: stm401, kovish, stml0xx (unset: "
         "kovish,stml0xx; empty: none); any other name stops the process before it starts"},
        {"AMBRIX_SIM_STATE", "the simulated hub",
         "a state file that keeps the hub between processes: loaded at start, taken again when "
         "another process changes it, saved after every change, written through a symlink; a "
         "file that does not read stops the process before it starts"},
        {"AMBRIX_SIM_DELAY_MS", "the simulated hub",
         "milliseconds (0 to 60000) each exchange holds its caller, as a slow hub does; another "
         "value stops the process at its first exchange"},
        {"AMBRIX_SIM_RECORD", "the simulated hub",
         "a trace of the whole process, from its first node event on (%p stands for the process "
         "id)"},
        {"AMBRIX_SIM_REPLAY", "the simulated hub",
         "a trace the hub answers from instead of its nodes; one that does not read stops the "
         "process before it starts"},
        {"AMBRIX_SIM_REPLAY_MODE", "the simulated hub",
         "strict (the default: the trace's exchanges in order, a call that differs fails with "
         "EPROTO), keyed (by node, request and bytes wherever they are in the trace) or seed (the "
         "hub starts from the recorded state and serves as usual)"},
        {"AMBRIX_SIM_REPLAY_PACE", "the simulated hub",
         "instant (the default) or recorded (each call holds its caller as long as it took on "
         "the device)"},
        {"AMBRIX_SIM_REPLAY_PID", "the simulated hub",
         "the process whose exchanges a trace of several processes serves; such a trace needs it"},
        {"AMBRIX_RECORD", "the recorder (libambrix_record.so)",
         "the trace the recorder writes of the process it is preloaded into, from the first node "
         "event on"},
        {"AMBRIX_RECORD_RING", "the recorder",
         "N from 1 to 65536: a flight recorder, the last N exchanges kept in a ring file beside "
         "the trace (trace ring turns it into a trace); any other N records nothing"},
    };
    // The vector lives until static objects are destroyed at exit, so a caller can keep the
    // reference and need not copy the table.
    return kVariables;
}

// The command lines are plain text and are not run from here. The first rows follow one set of
// values: block.bin is decoded, written as a tuning file, encoded back into new.bin over the block
// it came from, and the two blocks are compared. A file renamed in one row has to be renamed in
// those that go on from it.
const std::vector<CommandExample>& commandExamples() {
    // The tool's name is not the first word of every row: the simulated hub's example begins with
    // two VAR=VALUE words, and code that looks for the command's name has to pass over them.
    static const std::vector<CommandExample> kExamples = {
        {"Show a block the kovish hub read, field by field", "ambrix-ir decode block.bin --hub kovish"},
        {"Write it as a tuning file, to edit", "ambrix-ir decode block.bin --hub kovish --json"},
        {"Place the edited set into the block it came from",
         "ambrix-ir encode tuning.json --base block.bin --hub kovish -o new.bin"},
        {"What changed, member by member", "ambrix-ir diff block.bin new.bin --hub kovish"},
        {"The team's verdict on the set", "ambrix-ir check tuning.json --limits team.json"},
        {"Where a member sits, in every layout at once", "ambrix-ir where mSwipeCount"},
        {"What an upload would change on the hub, writing nothing to it",
         "ambrix-ir apply tuning.json --dry-run"},
        {"The hub's readings every 100 ms for 5 s, also into a CSV file",
         "ambrix-ir watch --every 100ms --for 5s --csv readings.csv"},
        {"Twenty readings of the simulated hub, which keeps its state in hub.state",
         "LD_PRELOAD=libambrix_sim.so AMBRIX_SIM_STATE=hub.state ambrix-ir watch --count 20"},
        {"A trace of the hub, each exchange a line", "ambrix-ir trace show hub.jsonl"},
        {"The block exchange 8 of the trace carried, as the tool's hex",
         "ambrix-ir trace block hub.jsonl 8 --hex -o block.hex"},
        {"Exchanges 8 to 20 of the trace as a trace of their own",
         "ambrix-ir trace cut hub.jsonl --from 8 --to 20 -o part.jsonl"},
        {"The trace for Perfetto's UI", "ambrix-ir trace export hub.jsonl --perfetto -o hub.pftrace"},
        {"The workbench over a trace and a tuning file",
         "ambrix-ir serve --trace hub.jsonl --tuning tuning.json"},
    };
    return kExamples;
}

// The second row's text, "so are those of hexdump -C", reads on from the xxd row before it, so
// these two must stay together and in this order. A document's section is an empty string and not
// null, so a reader can compare it without a null test.
const std::vector<Reference>& references() {
    static const std::vector<Reference> kReferences = {
        {"xxd", "1", "its dumps are block files the tool reads"},
        {"hexdump", "1", "so are those of hexdump -C"},
        {"docs/tool.md", "", "the tool's manual, with the tuning loop against the simulated hub"},
        {"docs/traces.md", "", "hub traces: recording, replaying and their format"},
        {"docs/workbench.md", "", "the workbench that serve serves"},
        {"irtool/serve/README.md", "", "the workbench's API"},
    };
    return kReferences;
}

}  // namespace ambrix_ir
