// The forms encode writes a block in: 255 raw bytes, the tool's hex, a C
// array for firmware and test fixtures, or the Java statements that fill
// the tuning set the library would upload as this block.
#pragma once

#include <optional>
#include <string>

#include "io.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

enum class BlockForm { Raw, Hex, CArray, Java };

// "raw", "hex", "c-array", "java".
const char* blockFormName(BlockForm form);
std::optional<BlockForm> blockFormNamed(const std::string& name);

// `block` in `form`: a block of a known version laid out in `layout` (of
// `hub`, when known). The Java form sets every member of
// TuningN.IRTuningParameters to the value the block holds.
std::string blockInForm(const stm401_ir_config& block, BlockForm form, TuningLayout layout,
                        HubKind hub);

}  // namespace ambrix_ir
