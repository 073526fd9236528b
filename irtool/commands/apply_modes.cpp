/*
 * Adds the modes of the apply command and carries out two of them: comparing the block read back
 * after a write, and applying again whenever the tuning file is saved. Watching polls the file's
 * stamp and calls back into the caller's apply step, reporting a failed round and waiting for the
 * next save instead of ending. A dry run is signalled with a BlockFailure that carries a marker,
 * so it can leave through the same path as a real failure. Problems with the hub are thrown as
 * errors for the caller to report.
 */
#include "commands/apply_modes.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <ostream>

#include "show/block_fields.h"
#include "show/block_report.h"
#include "core/hub/request_codes.h"
#include "errors.h"
#include "files/hub_messages.h"
#include "interruption.h"
#include "files/readings.h"

namespace ambrix_ir {

namespace {

// Marks a failure as a dry run's stop; stopBeforeWrite sets it and stoppedBeforeWrite looks for
// it.
constexpr char kDryRun[] = "(dry run)";

// What a save changes: the file's identity, size and modification time. A
// save by rename gives a new inode; one in place a new time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // In nanoseconds since the epoch, so two saves within one second can still differ where the
    // file system records it.
    int64_t modified = 0;

    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified == other.modified;
    }
};

FileStamp stampOf(const std::string& path) {
    struct stat status;
    FileStamp stamp;
    // A file that cannot be read by stat gives the default stamp. Two such stamps are equal, so a
    // missing file counts as a change once, when it disappears, and again when it returns.
    if (stat(path.c_str(), &status) != 0) return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
    // 2000000005.
    stamp.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return stamp;
}

// millis must stay below 1000, because nanosleep rejects a nanosecond part of a full second or
// more. A handled signal ends the sleep early, and the rest is not made up.
void pause(long millis) {
    timespec wait{0, millis * 1000000L};
    nanosleep(&wait, nullptr);
}

}  // namespace

void addApplyModes(CLI::App& apply, ApplyModes& modes, CLI::Option* tuning) {
    CLI::Option* dryRun = apply.add_flag(
        "--dry-run", modes.dryRun,
        "read the hub's block and show what would change and the block that would be written; "
        "write nothing to the hub; with -o, write the plan (the block read and the block to "
        "write) that --expect applies");
    apply.add_flag("--verify", modes.verify,
                   "after the write, read the block back and report every byte that differs "
                   "from the one written (exit status 1), or that it is as written")
        ->excludes(dryRun);
    apply.add_flag("--watch", modes.watch,
                   "apply again each time the tuning file is saved, with one reading of the LED "
                   "analytics after each, until SIGINT (Ctrl-C); a save that does not read "
                   "leaves the hub with the set applied last")
        ->excludes(dryRun);
    // Excluding by name needs the option to exist already, or CLI11 throws. So --watch is added
    // above, and the caller has to add --truncate before calling this function.
    apply.add_option("--expect", modes.expect,
                     "write the block of this plan (apply --dry-run -o PLAN), without TUNING, "
                     "only if the hub still holds the block the dry run read; otherwise name "
                     "every member that differs and write nothing (exit status 1)")
        ->type_name("PLAN")
        ->excludes(dryRun)
        ->excludes(tuning)
        ->excludes("--watch")
        ->excludes("--truncate");
}

BlockFailure stopBeforeWrite() { return {BlockFailure::NullMember, 0, 0, kDryRun}; }

// Both parts are checked, so a NullMember failure that names a real member is not taken for a dry
// run.
bool stoppedBeforeWrite(const BlockFailure& failure) {
    return failure.kind == BlockFailure::NullMember && failure.member == kDryRun;
}

void verifyReadBack(HubKind hubKind, const stm401_ir_config& written,
                    std::optional<TuningLayout> layout, bool verbose, ToolIo& io) {
    HubNode node = detectedHub(hubKind);
    stm401_ir_config readBack;
    int error = readBlock(hubKind, &readBack);
    // readBack is used only after a successful read; the error is an errno value, as strerror
    // expects.
    if (error != 0) {
        throw hubFailed(std::string(nodePath(node)) + ": the block was written, but reading it back "
                        "failed: " + requestName(node, hub_request::forHubKind(hubKind).irConfigGet) +
                        ": " + strerror(error));
    }
    const uint8_t* wrote = blockBytes(&written);
    const uint8_t* read = blockBytes(&readBack);
    std::string differences;
    size_t count = 0;
    // Going through the fields lets each differing byte be reported with its member's name: a
    // field at offset 12 of width 4 covers bytes 12 to 15. Bytes are reached only through a field,
    // so the fields have to cover the block.
    for (const Field& field : blockFields(layout)) {
        for (size_t offset = field.offset; offset < field.offset + field.width; ++offset) {
            if (wrote[offset] == read[offset]) continue;
            char line[160];
            // snprintf cuts the line to the buffer, so a long member name cannot overrun it.
            snprintf(line, sizeof line, "  byte %3zu  %-44s written 0x%02x, read back 0x%02x",
                     offset, field.name().c_str(), wrote[offset], read[offset]);
            differences += (differences.empty() ? "" : "\n") + std::string(line);
            ++count;
        }
    }
    if (count > 0) {
        throw hubFailed(std::string(nodePath(node)) + ": the block read back is not the block "
                        "written; another writer (the service, or a second apply) changed it "
                        "meanwhile, or the hub keeps a value of its own (written -> read back):\n" +
                        diffReport(written, readBack, layout, Style{false}) + std::to_string(count) +
                        (count == 1 ? " byte differs:\n" : " bytes differ:\n") + differences);
    }
    if (verbose) {
        io.out << "verified: the block read back from " << nodePath(node)
               << " is the block written, all " << kIrConfigSize << " bytes\n";
    }
}

void applyOnEverySave(const std::string& tuningPath, const std::function<void()>& applyOnce,
                      ToolIo& io) {
    if (tuningPath == "-") throw badInput("--watch needs a tuning file, not standard input");
    Interruption interruption;
    // Taken before the first apply, so a save made while that apply runs still differs from it and
    // starts another round.
    FileStamp seen = stampOf(tuningPath);
    // The first round applies at once, without waiting for a save.
    for (int round = 1;; ++round) {
        try {
            applyOnce();
            Readings readings = readDiagnostics(detectHubKind());
            io.out << "readings: " << readingsLine(readings) << "\n";
        } catch (const ToolError& error) {
            if (*error.what() != '\0') say(io, error.what());
            say(io, round == 1 ? "nothing applied yet; waiting for the next save"
                               : "the hub keeps the set applied last; waiting for the next save");
        } catch (const std::exception& error) {
            say(io, std::string(error.what()) + "\nthe hub keeps the set applied last; waiting "
                    "for the next save");
        }
        io.out << "watching " << tuningPath << " (Ctrl-C ends)\n";
        // The loop below may wait for a long time, so buffered output has to be written out first.
        io.out.flush();
        while (!interruption.requested()) {
            pause(100);
            FileStamp now = stampOf(tuningPath);
            if (now == seen) continue;
            // An editor's save may come in two writes: let it settle.
            pause(50);
            // The stamp is taken again after the pause, so a second write within those 50 ms
            // belongs to this round. A later one differs from seen and starts a round of its own.
            seen = stampOf(tuningPath);
            break;
        }
        // Both ways out of the waiting loop come here, so an interruption during the settling
        // pause also ends the watch without another apply.
        if (interruption.requested()) return;
        io.out << "\n" << tuningPath << " saved\n";
    }
}

}  // namespace ambrix_ir
