// The layout as a picture: the 255 bytes as a 16 x 16 grid, one colour per
// LED channel, one for the global members and one for the header, gap and
// untouched bytes marked, each field one box with a short label, a legend,
// and each box's full name as its tooltip (<title>).
#pragma once

#include <string>

#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

std::string svgMap(int version, TuningLayout layout);

}  // namespace ambrix_ir
