// diff --table: any number of blocks, tuning files and FILE#SEQ side by
// side, one row per member in which any two differ, each input read in its
// own hub's layout.
#pragma once

#include <string>
#include <vector>

#include "files/layout_choice.h"
#include "io.h"

namespace ambrix_ir {

// Prints the table (or JSON) and stops with exit status 1 when a row
// differs, as diff does.
void diffTable(const std::vector<std::string>& inputs, const LayoutOptions& options, bool json,
               ToolIo& io);

}  // namespace ambrix_ir
