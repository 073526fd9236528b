// Putting a tuning file into a block, by the library's own placement.
#pragma once

#include <string>
#include <vector>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"
#include "files/tuning_file.h"

namespace ambrix_ir {

// The members whose values do not fit their fields, one message each:
// "mSwipeCount: 300 does not fit 1 byte (0 to 255); the hub would receive
// 0x2c (44)". Empty when every value fits.
std::vector<std::string> misfits(const TuningFile& file);

// Places the file's members into `block` as the library does (low bytes,
// little-endian); a member the file leaves out keeps its bytes. With
// `blockBytes`, the file's header and bytes entries are written first; a
// bytes entry must name a gap or untouched byte of `layout`.
void placeTuning(const TuningFile& file, TuningLayout layout, bool blockBytes,
                 stm401_ir_config& block);

}  // namespace ambrix_ir
