/*
 * Loads blocks and tuning sets by path and reports how well a tuning set fits. Both loaders read
 * through readInput and turn a parser's error into a badInput error that starts with the input's
 * shown name. The two checks take a set already parsed: checkFits throws on values that don't fit
 * unless truncation was asked for, while noteMissing only tells which members keep their old
 * bytes.
 */
#include "inputs.h"

#include <ostream>

#include "block_file.h"
#include "errors.h"
#include "names.h"
#include "placement.h"

namespace ambrix_ir {

std::string displayName(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

LoadedBlock loadBlock(const std::string& path, ToolIo& io) {
    std::string name = displayName(path);
    try {
        BlockFile file = parseBlockFile(readInput(path, io));
        return {file.block, name, name + ": " + formatName(file.format)};
    } catch (const BlockFileError& error) {
        throw badInput(name + ": " + error.what());
    }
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
    // Each misfit gets its own line in one error, so the user sees them all in a single run and
    // not just the first.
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
    // Names are listed in index order up to kNamed. With 6 members missing, four are named and "
    // and 2 more" follows.
    for (size_t i = 0; i < kTuningValueCount && listed < kNamed; ++i) {
        if (file.values[i]) continue;
        names += (listed++ == 0 ? "" : ", ") + memberName(i);
    }
    size_t missing = kTuningValueCount - given;
    if (missing > listed) names += " and " + std::to_string(missing - listed) + " more";
    say(io, name + ": " + std::to_string(missing) + " of " + std::to_string(kTuningValueCount) +
                " members not given, they keep the bytes of " + base + ": " + names);
}

}  // namespace ambrix_ir
