// The layout as a picture: the 255 bytes as a 16 x 16 grid, one colour per
// LED channel, one for the global members and one for the header, gap and
// untouched bytes marked, each field one box with a short label, a legend,
// and each box's full name as its tooltip (<title>). Under the title, the
// lines of `about` say what it was drawn from: the files, or the trace and
// its exchange, the hub and the time, where known.
#pragma once

#include <string>
#include <vector>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

std::string svgMap(int version, TuningLayout layout, const std::vector<std::string>& about);

// The map of `block` with each field's value in its box and its tooltip.
std::string svgValueMap(const stm401_ir_config& block, TuningLayout layout,
                        const std::vector<std::string>& about);

// The map of `after` with the fields that differ from `before` outlined
// and "old -> new" in them; the others faded.
std::string svgDiffMap(const stm401_ir_config& before, const stm401_ir_config& after,
                       TuningLayout layout, const std::vector<std::string>& about);

}  // namespace ambrix_ir
