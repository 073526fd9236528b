// read, apply and versions: the detected hub, through the library's own
// detection, exchange funnel and block update.
#include <errno.h>
#include <string.h>

#include <ostream>

#include "files/block_file.h"
#include "show/block_report.h"
#include "commands.h"
#include "commands/apply_modes.h"
#include "errors.h"
#include "files/hub_messages.h"
#include "core/hub/exchange.h"
#include "core/hub/hub_nodes.h"
#include "core/hub/request_codes.h"
#include "files/inputs.h"
#include "core/irconfig/block_update.h"
#include "names.h"
#include "files/placement.h"
#include "files/plan_file.h"
#include "files/readings.h"

namespace ambrix_ir {

namespace {

// Reads the detected hub's block, uploads a tuning set or a plan to it, and asks for firmware
// versions. An upload runs through updateBlock, which calls placeFile between its read and its
// write with an Apply as context. placeFile cannot throw, so it leaves the blocks before and after
// and its flags in that Apply; checkUpdate then turns a failure into an exception, and showApplied
// and verifyReadBack work from the same record. Input files are loaded and output paths checked
// before the hub is detected, because a write to it cannot be undone.
ToolError exchangeFailed(HubKind hubKind, HubNode node, uint32_t code, int error) {
    return hubFailed(exchangeFailure(hubKind, node, code, error));
}

// Empty for a version that is not known, so layoutFor is asked about known versions only and the
// reports can still show such a block.
std::optional<TuningLayout> hubLayout(int version, HubKind hubKind) {
    if (!isKnownVersion(version)) return std::nullopt;
    return layoutFor(version, hubKind);
}

struct ReadOptions {
    BlockOutput output;
};

// With -o the block goes to the file and a short note is said; without it the block is shown field
// by field and nothing is saved.
void readFromHub(const ReadOptions& options, ToolIo& io) {
    HubKind hubKind = detectHubKind();
    stm401_ir_config block;
    int error = readBlock(hubKind, &block);
    if (error != 0) {
        throw exchangeFailed(hubKind, detectedHub(hubKind),
                             hub_request::forHubKind(hubKind).irConfigGet, error);
    }
    std::string node = detectedHubNode(hubKind);
    if (!options.output.path.empty()) {
        writeBlockFile(options.output, block, io, hubKind);
        say(io, "read the block of " + node + " (version " +
                    std::to_string(block.config_version) + ")");
        return;
    }
    Style style{io.colour};
    io.out << style.bold(node + ": the block as read") << "\n"
           << decodeReport(block, hubLayout(block.config_version, hubKind), style);
}

// tuning may be empty when modes.expect names a plan; applyTuning sorts that out.
struct ApplyOptions {
    std::string tuning;
    bool truncate = false;
    BlockOutput output;
    ApplyModes modes;
};

// What the update places between its read and its write: a tuning file's
// members, or a plan's whole block.
struct Apply {
    // One of file and plan is set and the other is null; placeFile chooses by plan. Both point to
    // locals of the calling function, which outlive the update.
    const TuningFile* file;
    const Plan* plan;
    TuningLayout layout;
    bool dryRun;
    // Tells checkUpdate which exchange failed: a device error while this is false came from the
    // read, and one after it turned true came from the write.
    bool placed = false;
    bool hubChanged = false;  // the hub no longer holds the block the plan read
    // The hub's block as read, and the block as it should be written. Both stay zero when the read
    // fails, since placeFile is then not reached.
    stm401_ir_config before{}, after{};
};

// Runs between the read and the write, in code built without exceptions:
// it must not throw, and placing members or copying a block cannot.
BlockFailure placeFile(stm401_ir_config* config, void* context) noexcept {
    Apply& apply = *static_cast<Apply*>(context);
    // Copied first, because the steps below change *config in place. It is also what applyPlan
    // shows when the hub's block has changed.
    apply.before = *config;
    if (apply.plan != nullptr) {
        // The last moment before the write: the hub's block as the dry run read it, or nothing.
        if (memcmp(blockBytes(config), blockBytes(&apply.plan->read), kIrConfigSize) != 0) {
            // A dry run stops with the same failure, so this flag is what tells the two stops
            // apart afterwards.
            apply.hubChanged = true;
            return stopBeforeWrite();
        }
        *config = apply.plan->write;
    } else {
        // The false keeps the file's header and bytes entries out: members alone reach the hub.
        placeTuning(*apply.file, apply.layout, false, *config);
    }
    // Set in a dry run too, so that the plan and the report can show a block that is never
    // written.
    apply.after = *config;
    apply.placed = true;
    return apply.dryRun ? stopBeforeWrite() : kNoFailure;
}

// The update's failure in apply's words; a stop before the write is none.
void checkUpdate(const BlockFailure& failure, const Apply& apply, HubKind hubKind,
                 const std::string& name) {
    HubNode node = detectedHub(hubKind);
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(hubKind);
    // failure.value changes its meaning with the kind: the error number for Device, and the
    // version found on the hub for the two version cases.
    switch (failure.kind) {
        case BlockFailure::None:
            return;
        case BlockFailure::Device:
            // If the hub gives an error on the read, placed is still false and the message names
            // irConfigGet; once the members are in place it names irConfigSet.
            throw exchangeFailed(hubKind, node, apply.placed ? codes.irConfigSet : codes.irConfigGet,
                                 failure.value);
        case BlockFailure::UnknownVersion:
            throw badInput(std::string(nodePath(node)) + ": the block is version " +
                           std::to_string(failure.value) + "; a tuning set goes only to a block "
                           "of version 6 or 7; nothing written");
        case BlockFailure::OtherTuningVersion:
            throw badInput(name + " is a version " + std::to_string(failure.expectedVersion) +
                           " tuning set, but the block of " + nodePath(node) + " is version " +
                           std::to_string(failure.value) + "; nothing written");
        case BlockFailure::NullMember:
            // The deliberate stop comes back under this same kind, so it has to be sorted out
            // before the kind is treated as an error. Returning here does not mean that a block
            // was written: applyPlan must still look at hubChanged.
            if (stoppedBeforeWrite(failure)) return;
            throw badInput(name + ": no member object");
    }
}

// What apply wrote (or a dry run would write), as diff shows it.
void showApplied(const std::string& heading, const Apply& apply, ToolIo& io) {
    Style style{io.colour};
    // Compares the two recorded blocks, not the hub: what the hub really holds afterwards is
    // verifyReadBack's part.
    std::string changes = diffReport(apply.before, apply.after, apply.layout, style);
    io.out << style.bold(heading) << "\n" << (changes.empty() ? "no byte changed\n" : changes);
}

// Handles the real upload and the dry run on one path, so a dry run goes through the same read,
// version check and placement. The two part at the write, at what -o receives and at the
// read-back.
void applyFile(const ApplyOptions& options, ToolIo& io) {
    std::string name = displayName(options.tuning);
    TuningFile file = loadTuning(options.tuning, io);
    // Before the hub is detected: a value that is refused costs no exchange.
    checkFits(file, options.truncate, name, io);
    if (file.hasBlockBytes()) {
        say(io, name + ": apply places the tuning members only, as the library's upload does; "
                "its header and bytes entries are not written");
    }
    // -o has two meanings: the plan in a dry run, and the block as written otherwise. --hex fits
    // only the second.
    bool plans = options.modes.dryRun && !options.output.path.empty();
    if (plans && options.output.hex) throw badInput("--hex: with --dry-run, -o writes a plan, which is JSON");
    // The hub's block cannot be taken back: an output that cannot be
    // written stops the command before the hub is touched.
    if (!options.output.path.empty()) checkWritable(options.output.path, io);
    HubKind hubKind = detectHubKind();
    HubNode node = detectedHub(hubKind);
    // The null plan sends placeFile down the tuning file's branch; the members not listed here
    // keep their defaults.
    Apply apply{&file, nullptr, layoutFor(file.tuningVersion, hubKind), options.modes.dryRun};
    // checkUpdate takes apply by reference and its body runs after updateBlock has returned, so it
    // sees the flags that placeFile set.
    checkUpdate(updateBlock(hubKind, file.tuningVersion, placeFile, &apply), apply, hubKind, name);
    noteMissing(file, name, std::string("the block read from ") + nodePath(node), io);
    // The plan keeps both blocks: applyPlan compares the first with the hub's and writes the
    // second. The order of the values matters, since the braces fill the plan by position.
    if (plans) {
        writeOutput(options.output.path,
                    formatPlanFile({hubKind, name, planTimeNow(), apply.before, apply.after}), false,
                    io);
    } else if (!options.output.path.empty()) {
        writeBlockFile(options.output, apply.after, io);
    }
    showApplied(std::string(options.modes.dryRun ? "dry run, nothing written: would apply " : "applied ") +
                    name + " to " + nodePath(node) + ": " +
                    layoutLabel(file.tuningVersion, apply.layout),
                apply, io);
    // Returns before the read-back: nothing was written, so the hub still holds the old block and
    // each planned change would be reported as a difference.
    if (options.modes.dryRun) {
        io.out << "\nthe block that would be written:\n"
               << formatHexBlock(apply.after, hubKind, apply.layout);
        return;
    }
    // The read-modify-write holds no lock that the service or a second
    // apply would take: reading the block back shows a change made since.
    verifyReadBack(hubKind, apply.after, apply.layout, options.modes.verify, io);
}

// Only the parser's PlanFileError is given the file's name here; an error from readInput passes
// through unchanged.
Plan loadPlan(const std::string& path, ToolIo& io) {
    std::string text = readInput(path, io);
    try {
        return parsePlanFile(text);
    } catch (const PlanFileError& error) {
        throw badInput(displayName(path) + ": " + error.what());
    }
}

// Writes a block that an earlier dry run already worked out. No tuning file is read and no value
// is checked or truncated again, so the result rests on the hub still holding the block the plan
// was made from.
void applyPlan(const ApplyOptions& options, ToolIo& io) {
    std::string name = displayName(options.modes.expect);
    Plan plan = loadPlan(options.modes.expect, io);
    if (!options.output.path.empty()) checkWritable(options.output.path, io);
    HubKind hubKind = detectHubKind();
    HubNode node = detectedHub(hubKind);
    std::string made = name + " (" + plan.tuning + ", planned at " + plan.madeAt + ")";
    // The layout depends on the hub kind, so a plan for another kind is turned away before any
    // block is read.
    if (hubKind != plan.hub) {
        throw hubFailed(made + " is for the " + hubName(plan.hub) + " hub, but the hub found is " +
                        (hubKind == HubKind::None ? std::string("none") : nodePath(node)) +
                        "; nothing written");
    }
    int version = plan.read.config_version;
    Apply apply{nullptr, &plan, layoutFor(version, hubKind), false};
    // kAnyVersion because there is no tuning set whose version could be matched. placeFile
    // compares the whole block, and with it the version byte.
    checkUpdate(updateBlock(hubKind, kAnyVersion, placeFile, &apply), apply, hubKind, name);
    // checkUpdate returns quietly for this stop. Without the test, the command would go on to
    // report a plan as applied with nothing written.
    if (apply.hubChanged) {
        std::optional<TuningLayout> layout = hubLayout(apply.before.config_version, hubKind);
        // One layout cannot describe blocks of two versions, so the report is made without one.
        if (apply.before.config_version != version) layout.reset();
        // The report becomes part of an exception's message and not of io.out, so it is made
        // without colour.
        throw hubFailed(std::string(nodePath(node)) + " no longer holds the block the dry run of " +
                        made + " read; nothing written (as the dry run read it -> on the hub "
                        "now):\n" + diffReport(plan.read, apply.before, layout, Style{false}) +
                        "dry run again to see what the tuning file would change now");
    }
    if (!options.output.path.empty()) writeBlockFile(options.output, apply.after, io);
    showApplied("applied " + made + " to " + nodePath(node) + ": " + layoutLabel(version, apply.layout),
                apply, io);
    verifyReadBack(hubKind, apply.after, apply.layout, options.modes.verify, io);
}

// The order settles what wins: a plan goes before TUNING and before --watch, and a missing TUNING
// is refused before either way of applying a file.
void applyTuning(const ApplyOptions& options, ToolIo& io) {
    if (!options.modes.expect.empty()) return applyPlan(options, io);
    if (options.tuning.empty()) throw badInput("apply needs TUNING, or --expect PLAN");
    if (!options.modes.watch) return applyFile(options, io);
    // Capturing by reference holds because applyOnEverySave does not return while it still calls
    // the function. Each run goes through applyFile from the start, so it loads the file again and
    // detects the hub again.
    applyOnEverySave(options.tuning, [&] { applyFile(options, io); }, io);
}

void versions(ToolIo& io) {
    HubKind hubKind = detectHubKind();
    io.out << "detected hub:      "
           << (hubKind == HubKind::None ? std::string("none") + noHubHint(HubKind::None)
                            : std::string(detectedHubNode(hubKind)) + " (" +
                                  hubName(hubKind) + ")")
           << "\n";
    // Failures are collected instead of thrown at once, so the second version is still asked for
    // when the first cannot be had. If both fail, two "unknown" lines are shown and the error
    // holds two messages on lines of their own.
    std::string failures;
    auto query = [&](const char* label, HubNode node) {
        VersionAnswer answer = askVersion(nodePath(node));
        if (answer.version) {
            io.out << label << *answer.version << "\n";
            return;
        }
        int error = answer.error;
        io.out << label << "unknown\n";
        failures += (failures.empty() ? "" : "\n") + std::string(nodePath(node)) +
                    ": GET_VERSION failed: " + strerror(error) +
                    (error == EFAULT ? " (the hub is in bootloader mode)" : "");
    };
    query("firmware version:  ", detectedHub(hubKind));
    query("stml0xx version:   ", HubNode::Stml0xx);
    // Thrown after both lines are out: the exit status reports the failure without hiding a
    // version that was found.
    if (!failures.empty()) throw hubFailed(failures);
}

}  // namespace

void addHubCommands(Commands& commands) {
    ToolIo& io = commands.io;

    auto readOptions = std::make_shared<ReadOptions>();
    CLI::App* readCommand = commands.add(
        "read",
        "read the block from the detected hub",
        {kDoneStatus, kHubFailedStatus, kBadInputStatus},
        [readOptions, &io] { readFromHub(*readOptions, io); });
    addBlockOutput(*readCommand, readOptions->output, "the block, instead of showing it", false);
    readCommand->footer("Without -o, shows the block field by field in the detected hub's "
                        "layout. A failed exchange names the node, the request and the "
                        "system's error.");

    auto applyOptions = std::make_shared<ApplyOptions>();
    CLI::App* applyCommand = commands.add(
        "apply",
        "upload a tuning set to the detected hub, as the library does",
        {kDoneStatus,
         {kExitHubFailed, "a hub exchange failed, the block read back is not the one written, "
                          "or the hub no longer holds the block the plan of --expect read "
                          "(nothing written)"},
         kBadInputStatus},
        [applyOptions, &io] { applyTuning(*applyOptions, io); });
    // The pointer is kept for two uses: TUNING is made optional just below, and addApplyModes
    // needs it to let --expect take its place. applyTuning does the refusing when neither is
    // given.
    CLI::Option* tuning = addTuningArgument(*applyCommand, applyOptions->tuning);
    // --expect PLAN takes its place.
    tuning->required(false);
    addTruncateOption(*applyCommand, applyOptions->truncate);
    addBlockOutput(*applyCommand, applyOptions->output,
                   "also the block as written (with --dry-run: the plan)", false);
    addApplyModes(*applyCommand, applyOptions->modes, tuning);
    applyCommand->footer(
        std::string("Reads the block from the detected hub, checks that its version is the "
                    "tuning file's, places the members in the hub's layout and writes the block "
                    "back, exactly as the library's upload does; then shows what changed. Only "
                    "members are written: a header or bytes entry of the file is not. The block "
                    "is read back after the write, always (--verify also says when it is as "
                    "written): every byte that differs from the one written, because another "
                    "writer changed it meanwhile or the hub keeps a value of its own, is "
                    "reported by offset and field. Nothing stops a "
                    "second writer between the read and the write, whose change the write then "
                    "undoes: apply with the service stopped, one apply at a time, or make a "
                    "plan with --dry-run -o PLAN and write it with --expect PLAN, which writes "
                    "nothing when the hub's block is no longer the one the dry run read.\n\n") +
        kTuningFileHelp);

    // Takes no options, so the handler holds nothing but the reference to io.
    commands.add("versions",
                 "show the detected hub, its firmware version and the stml0xx version",
                 {kDoneStatus, kHubFailedStatus, kBadInputStatus},
                 [&io] { versions(io); });
}

}  // namespace ambrix_ir
