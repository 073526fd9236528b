/*
 * Turns a command's path argument into a parsed block or tuning file and settles which layout its
 * tuning area is read in. The loaders turn the parsers' own error types into badInput errors that
 * start with the display name. The layout functions weigh what the file remembers against
 * LayoutOptions and leave the choice to chooseLayout where nothing is remembered. The last two
 * functions work on a TuningFile already loaded and report on values too wide for their fields and
 * on members left out.
 */
#include "files/inputs.h"

#include <sys/stat.h>

#include <ostream>

#include "files/block_file.h"
#include "errors.h"
#include "names.h"
#include "files/placement.h"
#include "files/trace_blocks.h"

namespace ambrix_ir {

std::string displayName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

LoadedBlock loadBlock(const std::string& path, ToolIo& io) {
    std::string name = displayName(path);
    struct stat status;
    // With io.files set, that collection alone decides whether the path exists and the disk is not
    // asked.
    bool exists = io.files != nullptr ? io.files->find(path) != nullptr
                                      : stat(path.c_str(), &status) == 0;
    if (path != "-" && !exists) {
        // A missing path that is no trace reference falls through to the ordinary read below.
        if (std::optional<TraceReference> reference = traceReference(path)) {
            TracedBlock traced = tracedBlock(reference->path, reference->seq, io);
            std::optional<TuningLayout> layout;
            // layoutFor is asked about known versions only; for another version the block is still
            // returned, with no layout.
            if (isKnownVersion(traced.block.config_version)) {
                layout = layoutFor(traced.block.config_version, traced.hub);
            }
            return {traced.block, name, traced.label, traced.hub, layout};
        }
    }
    try {
        // Only BlockFileError is reworded below; other exceptions pass through as they are.
        BlockFile file = parseBlockFile(readInput(path, io));
        return {file.block, name, name + ": " + formatName(file.format), file.hub, file.layout};
    } catch (const BlockFileError& error) {
        throw badInput(name + ": " + error.what());
    }
}

namespace {

// A layout the options ask for against the one a file remembers.
void agree(TuningLayout remembered, const std::string& from, int version,
           const LayoutOptions& options, const std::string& name) {
    // This may throw by itself, when the version does not have the layout asked for. chooseLayout
    // looks at the hub before the layout, so the message below blames --hub whenever both are
    // given.
    std::optional<TuningLayout> asked = chooseLayout(version, options, name);
    if (asked && *asked != remembered) {
        throw badInput(name + ": " + from + " the " + layoutName(remembered) + " layout, but " +
                       (options.hub.empty() ? "--layout " + options.layout : "--hub " + options.hub) +
                       " says " + layoutName(*asked));
    }
}

bool asked(const LayoutOptions& options) { return !options.layout.empty() || !options.hub.empty(); }

}  // namespace

std::optional<TuningLayout> blockLayout(const LoadedBlock& block, const LayoutOptions& options) {
    int version = block.block.config_version;
    // chooseLayout gives nullopt for an unknown version, whatever the options say.
    if (!isKnownVersion(version) || !block.layout) return chooseLayout(version, options, block.name);
    if (asked(options)) agree(*block.layout, "the file says", version, options, block.name);
    return block.layout;
}

TuningLayout tuningLayout(const TuningFile& file, const LayoutOptions& options,
                          const std::string& name) {
    // The dereference needs a known tuningVersion, since chooseLayout returns nullopt for others.
    if (file.hub == HubKind::None) return *chooseLayout(file.tuningVersion, options, name);
    TuningLayout remembered = layoutFor(file.tuningVersion, file.hub);
    if (asked(options)) {
        agree(remembered, "\"hub\": \"" + hubName(file.hub) + "\" gives", file.tuningVersion,
              options, name);
    }
    return remembered;
}

TuningFile loadTuning(const std::string& path, ToolIo& io) {
    std::string name = displayName(path);
    try {
        return parseTuningFile(readInput(path, io));
    } catch (const TuningFileError& error) {
        throw badInput(name + ": " + error.what());
    }
}

void checkFits(const TuningFile& file, bool truncate, const std::string& name, ToolIo& io) {
    std::vector<std::string> found = misfits(file);
    if (found.empty()) return;
    if (truncate) {
        for (const std::string& misfit : found) {
            say(io, name + ": " + misfit + " (--truncate: written so)");
        }
        return;
    }
    std::string message;
    for (const std::string& misfit : found) message += name + ": " + misfit + "\n";
    throw badInput(message + "nothing written; --truncate writes the low bytes, as the library "
                             "does");
}

void noteMissing(const TuningFile& file, const std::string& name, const std::string& base,
                 ToolIo& io) {
    size_t given = file.givenValues();
    if (given == kTuningValueCount) return;
    constexpr size_t kNamed = 4;
    std::string names;
    size_t listed = 0;
    for (size_t i = 0; i < kTuningValueCount && listed < kNamed; ++i) {
        if (file.values[i]) continue;
        names += (listed++ == 0 ? "" : ", ") + memberName(i);
    }
    size_t missing = kTuningValueCount - given;
    // With 30 members missing, four are named and the list ends in "and 26 more"; with four or
    // fewer, all are named and nothing is added.
    if (missing > listed) names += " and " + std::to_string(missing - listed) + " more";
    say(io, name + ": " + std::to_string(missing) + " of " + std::to_string(kTuningValueCount) +
                " members not given, they keep the bytes of " + base + ": " + names);
}

}  // namespace ambrix_ir
