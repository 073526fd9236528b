// What decode and diff print: a block field by field, and the fields and
// bytes in which two blocks differ.
#pragma once

#include <optional>
#include <string>

#include "io.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

// The layout line ("version 7, aligned layout (kovish)") or, for a version
// the tuning area of which is unknown, a line that says so.
std::string layoutLine(int version, std::optional<TuningLayout> layout);

// Every field with its offset, width, raw bytes and value; gap and
// untouched bytes as such.
std::string decodeReport(const stm401_ir_config& block, std::optional<TuningLayout> layout,
                         const Style& style);

// One line per field that differs (old -> new) and per differing byte
// outside any field; empty when the blocks are the same.
std::string diffReport(const stm401_ir_config& before, const stm401_ir_config& after,
                       std::optional<TuningLayout> layout, const Style& style);

}  // namespace ambrix_ir
