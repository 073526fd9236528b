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

namespace ambrix_ir {

namespace {

ToolError exchangeFailed(HubKind hubKind, HubNode node, uint32_t code, int error) {
    return hubFailed(exchangeFailure(hubKind, node, code, error));
}

std::optional<TuningLayout> hubLayout(int version, HubKind hubKind) {
    if (!isKnownVersion(version)) return std::nullopt;
    return layoutFor(version, hubKind);
}

struct ReadOptions {
    BlockOutput output;
};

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

struct ApplyOptions {
    std::string tuning;
    bool truncate = false;
    BlockOutput output;
    ApplyModes modes;
};

struct Apply {
    const TuningFile* file;
    TuningLayout layout;
    bool placed;
    stm401_ir_config before, after;
    bool dryRun;
};

// Runs between the read and the write, in code built without exceptions:
// it must not throw, and placing members only cannot.
BlockFailure placeFile(stm401_ir_config* config, void* context) noexcept {
    Apply& apply = *static_cast<Apply*>(context);
    apply.before = *config;
    placeTuning(*apply.file, apply.layout, false, *config);
    apply.after = *config;
    apply.placed = true;
    return apply.dryRun ? stopBeforeWrite() : kNoFailure;
}

void applyFile(const ApplyOptions& options, ToolIo& io) {
    std::string name = displayName(options.tuning);
    TuningFile file = loadTuning(options.tuning, io);
    checkFits(file, options.truncate, name, io);
    if (file.hasBlockBytes()) {
        say(io, name + ": apply places the tuning members only, as the library's upload does; "
                "its header and bytes entries are not written");
    }
    // The hub's block cannot be taken back: an output that cannot be
    // written stops the command before the hub is touched.
    if (!options.output.path.empty()) checkWritable(options.output.path, io);
    HubKind hubKind = detectHubKind();
    HubNode node = detectedHub(hubKind);
    Apply apply = {&file, layoutFor(file.tuningVersion, hubKind), false, {}, {}, options.modes.dryRun};
    BlockFailure failure = updateBlock(hubKind, file.tuningVersion, placeFile, &apply);
    hub_request::DetectedHubRequests codes = hub_request::forHubKind(hubKind);
    switch (failure.kind) {
        case BlockFailure::None:
            break;
        case BlockFailure::Device:
            throw exchangeFailed(hubKind, node, apply.placed ? codes.irConfigSet : codes.irConfigGet,
                                 failure.value);
        case BlockFailure::UnknownVersion:
            throw badInput(std::string(nodePath(node)) + ": the block is version " +
                           std::to_string(failure.value) + "; a tuning set goes only to a block "
                           "of version 6 or 7; nothing written");
        case BlockFailure::OtherTuningVersion:
            throw badInput(name + " is a version " + std::to_string(file.tuningVersion) +
                           " tuning set, but the block of " + nodePath(node) + " is version " +
                           std::to_string(failure.value) + "; nothing written");
        case BlockFailure::NullMember:
            if (stoppedBeforeWrite(failure)) break;
            throw badInput(name + ": no member object");
    }
    noteMissing(file, name, std::string("the block read from ") + nodePath(node), io);
    if (!options.output.path.empty()) writeBlockFile(options.output, apply.after, io);
    Style style{io.colour};
    std::string changes = diffReport(apply.before, apply.after, apply.layout, style);
    io.out << style.bold(std::string(options.modes.dryRun ? "dry run, nothing written: would apply " : "applied ") +
                         name + " to " + nodePath(node) + ": " +
                         layoutLabel(file.tuningVersion, apply.layout))
           << "\n"
           << (changes.empty() ? "no byte changed\n" : changes);
    if (options.modes.dryRun) {
        io.out << "\nthe block that would be written:\n" << formatHexBlock(apply.after);
        return;
    }
    // The read-modify-write holds no lock that the service or a second
    // apply would take: reading the block back shows a change made since.
    verifyReadBack(hubKind, apply.after, apply.layout, options.modes.verify, io);
}

void applyTuning(const ApplyOptions& options, ToolIo& io) {
    if (!options.modes.watch) return applyFile(options, io);
    applyOnEverySave(options.tuning, [&] { applyFile(options, io); }, io);
}

void versions(ToolIo& io) {
    HubKind hubKind = detectHubKind();
    io.out << "detected hub:      "
           << (hubKind == HubKind::None ? std::string("none") + noHubHint(HubKind::None)
                            : std::string(detectedHubNode(hubKind)) + " (" +
                                  hubName(hubKind) + ")")
           << "\n";
    std::string failures;
    auto query = [&](const char* label, HubNode node) {
        uint8_t word[hub_request::kVersionWordSize] = {};
        HubExchange exchange = hubExchange(nodePath(node), hub_request::kGetVersion, word);
        if (versionAnswered(exchange)) {
            io.out << label << exchange.result << "\n";
            return;
        }
        int error = exchange.error != 0 ? exchange.error : EIO;
        io.out << label << "unknown\n";
        failures += (failures.empty() ? "" : "\n") + std::string(nodePath(node)) +
                    ": GET_VERSION failed: " + strerror(error) +
                    (error == EFAULT ? " (the hub is in bootloader mode)" : "");
    };
    query("firmware version:  ", detectedHub(hubKind));
    query("stml0xx version:   ", HubNode::Stml0xx);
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
         {kExitHubFailed, "a hub exchange failed, or the block read back is not the one written"},
         kBadInputStatus},
        [applyOptions, &io] { applyTuning(*applyOptions, io); });
    addTuningArgument(*applyCommand, applyOptions->tuning);
    addTruncateOption(*applyCommand, applyOptions->truncate);
    addBlockOutput(*applyCommand, applyOptions->output, "also the block as written", false);
    addApplyModes(*applyCommand, applyOptions->modes);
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
                    "undoes: apply with the service stopped, one apply at a time.\n\n") +
        kTuningFileHelp);

    commands.add("versions",
                 "show the detected hub, its firmware version and the stml0xx version",
                 {kDoneStatus, kHubFailedStatus, kBadInputStatus},
                 [&io] { versions(io); });
}

}  // namespace ambrix_ir
