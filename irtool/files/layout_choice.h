// Which layout a version 7 block or tuning set is read in: what --layout
// and --hub asked for, else the only layout its version has.
#pragma once

#include <optional>
#include <string>

#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

// --layout packed|aligned and --hub stm401|kovish, which pick the layout
// of a version 7 block.
struct LayoutOptions {
    std::string layout;
    std::string hub;
};

// The layout of a block or tuning set of `version`; nullopt for a version
// the tuning area of which is unknown. `subject` names the file in errors.
std::optional<TuningLayout> chooseLayout(int version, const LayoutOptions& options,
                                         const std::string& subject);

}  // namespace ambrix_ir
