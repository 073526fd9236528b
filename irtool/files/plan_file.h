// Plan files: what `apply --dry-run -o PLAN` read from the hub and would
// write to it, so that `apply --expect PLAN` writes exactly that block, and
// only onto the block the dry run read.
//
//   {
//     "format": "ambrix-ir-plan", "formatVersion": 1,
//     "hub": "kovish", "tuning": "swipe.json", "madeAt": "2027-01-04T15:20:31Z",
//     "read": "0007...", "write": "0007..."
//   }
//
// "read" and "write" are the 255 bytes of each block as 510 hex digits, of
// one version (6 or 7); "madeAt" is the dry run's time in UTC; "tuning"
// names the tuning file it placed, for people: the plan does not read it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/hub/hub_kind.h"
#include "core/irconfig/ir_block.h"

namespace ambrix_ir {

constexpr char kPlanFormatName[] = "ambrix-ir-plan";
constexpr int kPlanFormatVersion = 1;

struct Plan {
    HubKind hub = HubKind::None;
    std::string tuning;
    std::string madeAt;  // "2027-01-04T15:20:31Z"
    stm401_ir_config read, write;
};

// What was wrong, naming the key.
class PlanFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Plan parsePlanFile(std::string_view text);

// The plan as parsePlanFile reads it back.
std::string formatPlanFile(const Plan& plan);

// The time now in UTC, as "madeAt" holds it.
std::string planTimeNow();

}  // namespace ambrix_ir
