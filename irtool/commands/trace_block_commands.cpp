// trace block and trace tuning: the block an exchange carried, and the
// tuning set a device held, taken out of a trace as the tool's own files.
#include <ostream>

#include "files/block_file.h"
#include "commands.h"
#include "errors.h"
#include "io.h"
#include "names.h"
#include "files/trace_blocks.h"
#include "files/tuning_file.h"

namespace ambrix_ir {

namespace {

// Takes one block out of a trace and writes it, as raw bytes or hex for a given sequence number,
// or as a tuning file for the block held at some point. Both commands work from a TracedBlock,
// which brings the block, its hub and a label, and get the layout through layoutOf. The closing
// message is said after the output is written, so a write that throws is not reported as done.
struct TraceBlockOptions {
    std::string trace;
    uint64_t seq = 0;
    BlockOutput output;
};

// Gives an empty result for an unknown version instead of throwing, which leaves the decision to
// the caller: block hands the empty value to the hex writer, tuning refuses it. The test comes
// first, so layoutFor is asked about known versions alone; it takes the hub too, as version 7 has
// a layout per group of hubs.
std::optional<TuningLayout> layoutOf(const TracedBlock& traced) {
    int version = traced.block.config_version;
    if (!isKnownVersion(version)) return std::nullopt;
    return layoutFor(version, traced.hub);
}

struct TraceTuningOptions {
    std::string trace, output;
    // Stays empty without --at, which means the end of the trace and cannot be mistaken for a
    // sequence number.
    std::optional<uint64_t> at;
};

}  // namespace

void addTraceBlockCommands(Commands& commands, CLI::App* group) {
    ToolIo& io = commands.io;

    auto block = std::make_shared<TraceBlockOptions>();
    CLI::App* blockCommand = commands.add(
        "block", "the block an IR_CONFIG_GET read or an IR_CONFIG_SET wrote",
        {kDoneStatus, kBadInputStatus},
        [block, &io] {
            TracedBlock traced = tracedBlock(block->trace, block->seq, io);
            if (block->output.hex) {
                // The layout may be empty here, so a block of an unknown version still reaches the
                // hex writer. The raw form below is given neither hub nor layout.
                writeOutput(block->output.path,
                            formatHexBlock(traced.block, traced.hub, layoutOf(traced)), false, io);
            } else {
                writeBlockFile(block->output, traced.block, io);
            }
            say(io, traced.label + ", version " + std::to_string(traced.block.config_version));
        },
        group);
    blockCommand->add_option("FILE", block->trace, "the trace")->type_name("")->required();
    blockCommand->add_option("SEQ", block->seq, "the exchange's sequence number (trace show's #N)")
        ->type_name("")
        ->transform(sequenceNumber())
        ->required();
    addBlockOutput(*blockCommand, block->output, "the block", true);
    blockCommand->footer("The block the exchange handed back (IR_CONFIG_GET) or handed in "
                         "(IR_CONFIG_SET), as 255 raw bytes or, with --hex, as the tool's hex, "
                         "which remembers the hub. Every command that takes a block takes "
                         "FILE#SEQ for the same block.");

    auto tuning = std::make_shared<TraceTuningOptions>();
    CLI::App* tuningCommand = commands.add(
        "tuning", "the tuning set the device held, as a tuning file",
        {kDoneStatus, kBadInputStatus},
        [tuning, &io] {
            TracedBlock held = heldBlock(tuning->trace, tuning->at, io);
            std::optional<TuningLayout> layout = layoutOf(held);
            // writeTuningFile takes a definite layout, so a version without one ends here, before
            // the output is written. Both dereferences of layout below rely on this throw.
            if (!layout) {
                throw badInput(held.label + ": version " +
                               std::to_string(held.block.config_version) +
                               " has no known tuning area (known: 6 and 7)");
            }
            writeOutput(tuning->output, writeTuningFile(held.block, *layout, held.hub), false, io);
            say(io, "the block of " + held.label + ", " +
                        layoutLabel(held.block.config_version, *layout));
        },
        group);
    tuningCommand->add_option("FILE", tuning->trace, "the trace")->type_name("")->required();
    tuningCommand->add_option("--at", tuning->at,
                              "the block held after this event (default: at the end)")
        ->type_name("SEQ")
        ->transform(sequenceNumber());
    tuningCommand->add_option("-o,--output", tuning->output,
                              "write the tuning file here, whole or not at all; - for standard "
                              "output")
        ->type_name("TUNING")
        ->required();
    tuningCommand->footer("The last block an IR_CONFIG_GET read or an IR_CONFIG_SET wrote, up to "
                          "--at, as a complete tuning file with its header, gap and untouched "
                          "bytes and its hub: encode makes the same block of it, byte for byte. "
                          "The trace is read as a stream.");
}

}  // namespace ambrix_ir
