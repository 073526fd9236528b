// The layout as a picture: the 255 bytes as a 16 x 16 grid, one colour per
// LED channel, one for the global members and one for the header, gap and
// untouched bytes marked, each field one box with a short label, a legend,
// and each box's full name as its tooltip (<title>).
#pragma once

#include <string>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

std::string svgMap(int version, TuningLayout layout);

// The map of `block` with each field's value in its box and its tooltip.
std::string svgValueMap(const stm401_ir_config& block, TuningLayout layout);

// The map of `after` with the fields that differ from `before` outlined
// and "old -> new" in them; the others faded.
std::string svgDiffMap(const stm401_ir_config& before, const stm401_ir_config& after,
                       TuningLayout layout);

}  // namespace ambrix_ir
