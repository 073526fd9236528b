// Reading the files a command is given, with errors that name them.
#pragma once

#include <optional>
#include <string>

#include "files/layout_choice.h"
#include "io.h"
#include "core/irconfig/ir_block.h"
#include "files/tuning_file.h"

namespace ambrix_ir {

// "standard input" for "-", else the path.
std::string displayName(const std::string& path);

struct LoadedBlock {
    stm401_ir_config block;
    std::string name;   // displayName of the path
    std::string label;  // "a.hex: xxd output"
    // What the file remembers of its hub (the tool's hex, a traced block).
    HubKind hub = HubKind::None;
    std::optional<TuningLayout> layout;
};
// A block file, or FILE#SEQ: the block an exchange of a trace carried
// (a path that names a file is a file, '#' and all).
LoadedBlock loadBlock(const std::string& path, ToolIo& io);

// The block's layout: the options', else the one its file remembers, else
// what chooseLayout says. Options that contradict the file are refused.
std::optional<TuningLayout> blockLayout(const LoadedBlock& block, const LayoutOptions& options);
// The same for a tuning file, from its "hub".
TuningLayout tuningLayout(const TuningFile& file, const LayoutOptions& options,
                          const std::string& name);

TuningFile loadTuning(const std::string& path, ToolIo& io);

// Refuses values that do not fit their fields, all of them in one error,
// unless `truncate`; then it notes each one.
void checkFits(const TuningFile& file, bool truncate, const std::string& name, ToolIo& io);

// Notes the members a file leaves out, which keep the bytes of `base`.
void noteMissing(const TuningFile& file, const std::string& name, const std::string& base,
                 ToolIo& io);

}  // namespace ambrix_ir
