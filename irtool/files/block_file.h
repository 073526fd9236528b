// Block files: 255 raw bytes, or a hex dump of them in one of the forms
// people have at hand. The reader tells the forms apart by their look.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

enum class BlockFormat { Raw, PlainHex, Xxd, HexdumpC, ToolHex };

// "255 raw bytes", "plain hex", "xxd output", "hexdump -C output",
// "ambrix-ir hex".
const char* formatName(BlockFormat format);

struct BlockFile {
    stm401_ir_config block;
    BlockFormat format;
    // What the tool's own hex remembers of the block's hub; None and nullopt
    // for every other form.
    HubKind hub = HubKind::None;
    std::optional<TuningLayout> layout;
};

// What was wrong, with the line or byte it was found at.
class BlockFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raw: exactly 255 bytes. Any other size must be text:
// - the tool's own hex: a "# ambrix-ir block" line, then "NNN: hh hh ..."
//   lines, NNN the decimal offset of the line's first byte; the first line
//   may end in "; version 7, aligned layout, hub kovish", which must agree
//   with byte 1 and with each other;
// - xxd output (default, -g N, -c N, -u; not -e): "OFFSET: hhhh ...  text";
// - hexdump -C output: "OFFSET  hh hh ...  |text|", "*" for repeated lines
//   and the final offset line;
// - plain hex: bytes as hex digit pairs, runs of pairs (xxd -p), or 0xNN,
//   separated by any white space or commas.
// Line offsets must follow on from the bytes before them, and the bytes
// must come to exactly 255.
BlockFile parseBlockFile(std::string_view contents);

// The tool's own hex form: what parseBlockFile reads back as ToolHex. With
// a layout (and a hub) its first line remembers them.
std::string formatHexBlock(const stm401_ir_config& block, HubKind hub = HubKind::None,
                           std::optional<TuningLayout> layout = std::nullopt);

}  // namespace ambrix_ir
