// Any input that holds a tuning set, read as values by member name: a
// block file, FILE#SEQ, or a tuning file, each in its own hub's layout.
// check and diff --table compare and judge members, not bytes.
#pragma once

#include <stdint.h>

#include <iterator>
#include <optional>
#include <string>

#include "files/layout_choice.h"
#include "files/inputs.h"
#include "io.h"
#include "files/trace_blocks.h"
#include "files/tuning_file.h"

namespace ambrix_ir {

constexpr size_t kHeaderFieldCount = std::size(kHeaderFields);

struct MemberValues {
    std::string name;   // as given on the command line
    std::string label;  // "a.bin: 255 raw bytes", "t.json: tuning file"
    bool isTuning = false;
    int version = 0;
    std::optional<TuningLayout> layout;  // a block's; nullopt for an unknown version
    // A block: every field of its layout. A tuning file: what it gives.
    std::optional<uint32_t> header[kHeaderFieldCount];
    std::optional<int64_t> values[kTuningValueCount];
    TuningFile tuning;  // a tuning file's own reading
    // What a verdict's digest is of: the block's bytes, or the tuning file's text.
    std::string content;
    std::optional<TraceReference> trace;  // where FILE#SEQ took the block from
};

// A path's first character other than white space is '{' for a tuning
// file; anything else is read as a block.
MemberValues loadMemberValues(const std::string& path, const LayoutOptions& options, ToolIo& io);

// A block already in hand, as the hub gave it.
MemberValues blockMemberValues(const LoadedBlock& loaded, const LayoutOptions& options);

}  // namespace ambrix_ir
