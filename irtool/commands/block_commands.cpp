// decode, diff and encode: blocks and tuning files, no hub.
#include <string.h>

#include <ostream>

#include "files/block_file.h"
#include "show/block_forms.h"
#include "show/block_report.h"
#include "commands.h"
#include "show/diff_table.h"
#include "errors.h"
#include "files/inputs.h"
#include "names.h"
#include "files/placement.h"
#include "report_time.h"
#include "show/svg_map.h"

namespace ambrix_ir {

namespace {

// Turns block files and tuning files into reports, pictures and one another, with no hub involved.
// addBlockCommands registers the subcommands; CLI11 fills an options struct for each, and a
// handler reads it. The handlers load their inputs through io, settle a TuningLayout from what a
// block remembers and from --layout or --hub, and then write to io.out or to a file. Bad input
// leaves a handler as the exception badInput makes. diff also throws when the blocks differ, since
// that is how it sets its exit status.
struct DecodeOptions {
    std::string block;
    LayoutOptions layout;
    bool json = false;
    std::string svg;
};

// The picture needs a layout to draw; a version without one has none.
TuningLayout drawnLayout(std::optional<TuningLayout> layout, int version, const std::string& name) {
    // Without this test the return below would dereference an empty optional, which is undefined
    // behaviour. The version and the name serve the message alone.
    if (!layout) {
        throw badInput(name + ": version " + std::to_string(version) +
                       " has no known tuning area; --svg needs a block of version 6 or 7");
    }
    return *layout;
}

// A picture's last line under its inputs: the hub a file remembers, and
// when it was drawn.
std::string drawnLine(HubKind hub) {
    // A file that names no hub leaves the first half empty, so the line begins at "drawn".
    return (hub == HubKind::None ? std::string() : "hub: " + hubName(hub) + ", as the file says; ") +
           "drawn " + utcText(reportTime());
}

// The form is chosen by the order of the tests: --svg first, then the plain report, then JSON.
// With both --svg and --json the picture is drawn and no JSON is printed.
void decode(const DecodeOptions& options, ToolIo& io) {
    LoadedBlock loaded = loadBlock(options.block, io);
    int version = loaded.block.config_version;
    // This can come back empty. The plain report takes an empty layout as it is, while the picture
    // and the JSON form refuse it.
    std::optional<TuningLayout> layout = blockLayout(loaded, options.layout);
    if (!options.svg.empty()) {
        writeOutput(options.svg,
                    svgValueMap(loaded.block, drawnLayout(layout, version, loaded.name),
                                {"block: " + loaded.label, drawnLine(loaded.hub)}),
                    false, io);
        // Said after writeOutput has returned, so a picture that could not be drawn or written is
        // not announced.
        say(io, loaded.label);
        return;
    }
    if (!options.json) {
        Style style{io.colour};
        io.out << style.bold(loaded.label) << "\n" << decodeReport(loaded.block, layout, style);
        return;
    }
    // Tested before anything goes to io.out: a refused block leaves no half of a tuning file
    // there, and *layout below has a value.
    if (!layout) {
        throw badInput(loaded.name + ": version " + std::to_string(version) +
                       " has no known tuning area; --json needs a block of version 6 or 7");
    }
    say(io, loaded.label);
    // The hub the file remembers, else the one --hub names: the tuning file
    // keeps it, as it keeps the layout.
    HubKind hub = loaded.hub != HubKind::None ? loaded.hub : hubKindNamed(options.layout.hub);
    io.out << writeTuningFile(loaded.block, *layout, hub);
}

// json has a meaning only with table, and svg only without it; diff() refuses the other pairings.
struct DiffOptions {
    std::vector<std::string> inputs;
    LayoutOptions layout;
    bool table = false, json = false;
    std::string svg;
};

// Returns normally when two blocks are the same and throws kExitDiffer when they are not, so the
// caller must let that ToolError through as a result. With --table the whole job goes to
// diffTable.
void diff(const DiffOptions& options, ToolIo& io) {
    // Settled first because a table takes more than two inputs: the count and standard input tests
    // below are for the two-block form.
    if (options.table) {
        if (!options.svg.empty()) throw badInput("--svg draws two blocks, not a table");
        diffTable(options.inputs, options.layout, options.json, io);
        return;
    }
    if (options.json) throw badInput("--json is the form of --table");
    // The option itself asks for at least two inputs, so what arrives here is three or more: three
    // files without --table stop with "3 inputs need --table".
    if (options.inputs.size() != 2) {
        throw badInput("diff compares two blocks, A and B; " + std::to_string(options.inputs.size()) +
                       " inputs need --table");
    }
    // Standard input can be read through once; the second load would find it already at its end.
    if (options.inputs[0] == "-" && options.inputs[1] == "-") {
        throw badInput("A and B cannot both be standard input");
    }
    LoadedBlock a = loadBlock(options.inputs[0], io);
    LoadedBlock b = loadBlock(options.inputs[1], io);
    int version = a.block.config_version;
    std::string heading;
    std::optional<TuningLayout> layout;
    // A layout is looked for only when the versions agree. Otherwise it stays empty, and
    // diffReport gets none for the tuning areas.
    if (version == b.block.config_version) {
        // One block that remembers its hub is enough for both.
        LoadedBlock& first = a.layout || !b.layout ? a : b;
        // first is b only when b remembers a layout and a does not; comparing the addresses then
        // makes second the other block. The pair is for finding the layout alone: the report below
        // keeps A as old and B as new.
        LoadedBlock& second = &first == &a ? b : a;
        layout = blockLayout(first, options.layout);
        // second.layout is set only when both blocks remember one, because first prefers a
        // whenever a has a layout. Going on with two different layouts would read the second
        // block's members at the first one's offsets.
        if (second.layout && layout && *second.layout != *layout) {
            throw badInput(first.name + " has the " + layoutName(*layout) + " layout and " +
                           second.name + " the " + layoutName(*second.layout) +
                           "; diff --table compares them member by member");
        }
        heading = layoutLine(version, layout);
    } else {
        heading = "versions " + std::to_string(version) + " and " +
                  std::to_string(b.block.config_version) + ": tuning areas compared byte by byte";
    }
    if (!options.svg.empty()) {
        // With two versions the layout is still empty, and drawnLayout would refuse it with a
        // message about an unknown tuning area. This test comes first to give the real reason.
        if (version != b.block.config_version) {
            throw badInput("--svg draws two blocks of one version; " + a.name + " is version " +
                           std::to_string(version) + ", " + b.name + " version " +
                           std::to_string(b.block.config_version));
        }
        // A's hub wins when both files name one; B's is used when A names none.
        HubKind hub = a.hub != HubKind::None ? a.hub : b.hub;
        // Unlike decode, this does not return after the picture: the text report and the exit
        // status follow as they do without --svg.
        writeOutput(options.svg,
                    svgDiffMap(a.block, b.block, drawnLayout(layout, version, a.name),
                               {"old, A: " + a.label, "new, B: " + b.label, drawnLine(hub)}),
                    false, io);
    }
    Style style{io.colour};
    // An empty string is the sign that the blocks are the same; the exit status hangs on it.
    std::string changes = diffReport(a.block, b.block, layout, style);
    if (changes.empty()) {
        // A script reads the status; a person at a terminal gets a word.
        if (io.outIsTerminal) io.out << a.name << " and " << b.name << ": the blocks are the same\n";
        return;
    }
    // Written before the throw below, which carries an empty message: the report has to be out by
    // then.
    io.out << style.old("--- " + a.label) << "\n"
           << style.fresh("+++ " + b.label) << "\n"
           << style.bold(heading) << "\n"
           << changes;
    // As diff(1) does: 1 when the blocks differ; the report says how.
    throw ToolError(kExitDiffer, "");
}

// An empty format means --format was not given. It cannot come together with output.hex, since the
// options exclude each other.
struct EncodeOptions {
    std::string tuning, base;
    LayoutOptions layout;
    bool truncate = false;
    BlockOutput output;
    std::string format;
};

// Starts from zeros or from the base block, lays the tuning members over it and writes the result
// in the form asked for. The layout can be settled only after the base is loaded, because the base
// may lend its hub or its layout.
void encode(const EncodeOptions& options, ToolIo& io) {
    if (options.tuning == "-" && options.base == "-") {
        throw badInput("TUNING and --base cannot both be standard input");
    }
    std::string name = displayName(options.tuning);
    TuningFile file = loadTuning(options.tuning, io);
    stm401_ir_config block;
    // Clears the whole struct, so bytes that no member covers come out as zero and not as whatever
    // was on the stack.
    memset(&block, 0, sizeof(block));
    block.config_version = static_cast<uint8_t>(file.tuningVersion);
    std::string baseName = "the block of zeros";
    // A base that remembers its hub lends it to a tuning file that names none.
    HubKind hub = file.hub;
    LayoutOptions layoutOptions = options.layout;
    if (!options.base.empty()) {
        LoadedBlock base = loadBlock(options.base, io);
        say(io, "base " + base.label);
        // The members are placed by the tuning file's version, so a version 6 set on a version 7
        // base stops here, before a byte of the base is used.
        if (base.block.config_version != file.tuningVersion) {
            throw badInput(name + " is a version " + std::to_string(file.tuningVersion) +
                           " tuning set, but " + base.name + " is a version " +
                           std::to_string(base.block.config_version) + " block");
        }
        block = base.block;
        baseName = base.name;
        // Both copies are set because they go different ways: file into tuningLayout, and hub into
        // blockInForm for the output.
        if (hub == HubKind::None && base.hub != HubKind::None) {
            file.hub = hub = base.hub;
        } else if (hub == HubKind::None && base.layout && layoutOptions.layout.empty() &&
                   layoutOptions.hub.empty()) {
            // A base that knows its layout but no hub lends just the layout, and only when neither
            // --layout nor --hub was given. The options are const, so the loan goes into the local
            // copy.
            layoutOptions.layout = layoutName(*base.layout);
        }
    }
    TuningLayout layout = tuningLayout(file, layoutOptions, name);
    // Runs before placement, and with the file's own name, so a refused value ends the command
    // before any output is written.
    checkFits(file, options.truncate, name, io);
    try {
        // The true lets the file's header and bytes entries in as well; apply passes false here
        // and places members alone.
        placeTuning(file, layout, true, block);
    } catch (const ToolError& error) {
        throw badInput(name + ": " + error.what());
    }
    noteMissing(file, name, baseName, io);
    // --hex decides first, then a missing --format means raw bytes. The dereference relies on the
    // check on --format, which admits only names made by blockFormName: "java" gives the Java
    // form, and an unknown name does not get this far.
    BlockForm form = options.output.hex ? BlockForm::Hex
                     : options.format.empty() ? BlockForm::Raw
                                              : *blockFormNamed(options.format);
    // The flag is true for Raw alone, the one form here that is not text.
    writeOutput(options.output.path, blockInForm(block, form, layout, hub),
                form == BlockForm::Raw, io);
}

}  // namespace

// CLI11 keeps references to the fields it fills, so each options struct must outlive this
// function. The handler's copy of the shared_ptr keeps it alive; io is captured by reference and
// must outlive the handlers too.
void addBlockCommands(Commands& commands) {
    ToolIo& io = commands.io;

    auto decodeOptions = std::make_shared<DecodeOptions>();
    CLI::App* decodeCommand = commands.add(
        "decode",
        "show a block field by field",
        {kDoneStatus, kBadInputStatus},
        [decodeOptions, &io] { decode(*decodeOptions, io); });
    decodeCommand->add_option("BLOCK", decodeOptions->block, "block file, - for standard input")
        ->type_name("")
        ->required();
    addLayoutOptions(*decodeCommand, decodeOptions->layout);
    decodeCommand->add_flag("--json", decodeOptions->json,
                            "print the block as a tuning file, with its header and its gap and "
                            "untouched bytes: encode makes the same block of it");
    decodeCommand->add_option("--svg", decodeOptions->svg,
                              "draw the map with each member's value in its box, to this file")
        ->type_name("FILE");
    decodeCommand->footer(
        std::string("Every header field and tuning member with its offset, width, raw bytes and "
                    "value; gap and untouched bytes shown as such. The version comes from byte "
                    "1; a version 7 block needs --layout (or --hub). A version other than 6 or 7 "
                    "shows the header and the tuning area as unknown.\n\n") +
        kTuningFileHelp);

    auto diffOptions = std::make_shared<DiffOptions>();
    CLI::App* diffCommand = commands.add(
        "diff",
        "show the fields and bytes in which two blocks differ",
        {{kExitOk, "the same"}, {kExitDiffer, "they differ"}, kBadInputStatus},
        [diffOptions, &io] { diff(*diffOptions, io); });
    // The range is 2 to 65536 inputs for the sake of --table; diff() narrows it to exactly two
    // without that flag.
    diffCommand
        ->add_option("A B", diffOptions->inputs,
                     "the old and the new block file (FILE#SEQ too); with --table any number of "
                     "blocks, tuning files and FILE#SEQ")
        ->type_name("")
        ->expected(2, 1 << 16)
        ->required();
    addLayoutOptions(*diffCommand, diffOptions->layout);
    diffCommand->add_flag("--table", diffOptions->table,
                          "one row per member that differs in any input, one column per input, "
                          "each read in its own hub's layout");
    diffCommand->add_flag("--json", diffOptions->json, "--table as JSON, for scripts");
    diffCommand->add_option("--svg", diffOptions->svg,
                            "draw the map of B with the changed members marked, old -> new, to "
                            "this file")
        ->type_name("FILE");
    diffCommand->footer("The fields that differ by name, old and new value, and the bytes outside "
                        "any field that differ. Prints nothing when the blocks are the same (on a "
                        "terminal it says so). Blocks of two versions are compared byte by byte "
                        "after the header.");

    auto encodeOptions = std::make_shared<EncodeOptions>();
    CLI::App* encodeCommand = commands.add(
        "encode",
        "place a tuning set into a block, as the library does",
        {kDoneStatus, kBadInputStatus},
        [encodeOptions, &io] { encode(*encodeOptions, io); });
    addTuningArgument(*encodeCommand, encodeOptions->tuning);
    encodeCommand->add_option("--base", encodeOptions->base,
                              "block to place it into (default: zeros with the version byte "
                              "set)")
        ->type_name("BLOCK");
    addLayoutOptions(*encodeCommand, encodeOptions->layout);
    addTruncateOption(*encodeCommand, encodeOptions->truncate);
    addBlockOutput(*encodeCommand, encodeOptions->output, "the block", true);
    std::vector<std::string> forms;
    // This list feeds the check on --format, so a new BlockForm stays unreachable from the command
    // line until it is added here.
    for (BlockForm form : {BlockForm::Raw, BlockForm::Hex, BlockForm::CArray, BlockForm::Java}) {
        forms.push_back(blockFormName(form));
    }
    // Must come after addBlockOutput: excludes looks --hex up by name and throws when the option
    // is not registered yet.
    encodeCommand
        ->add_option("--format", encodeOptions->format,
                     "raw (255 bytes), hex (the tool's hex, which remembers the hub), c-array "
                     "(a C initializer) or java (the statements that fill TuningN's "
                     "IRTuningParameters with the same values)")
        ->check(oneOf(forms))
        ->type_name("FORM")
        ->excludes("--hex");
    encodeCommand->footer(
        std::string("Places the tuning set into the base block exactly as the library's upload "
                    "does, in the layout of --layout or --hub (version 6 is always packed). A "
                    "value that does not fit its field is refused, with what the hub would "
                    "receive; --truncate writes its low bytes as the library does. Every other "
                    "byte stays as in the base; the file's header and bytes entries, if any, "
                    "are written too.\n\n") +
        kTuningFileHelp);
}

}  // namespace ambrix_ir
