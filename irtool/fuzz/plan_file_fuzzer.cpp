// Any input either is refused with a PlanFileError or gives a plan of two
// blocks of one known version that reads back the same from its own text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "files/plan_file.h"

using namespace ambrix_ir;

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Plan plan;
    try {
        plan = parsePlanFile(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const PlanFileError&) {
        return 0;
    }
    if (!isKnownVersion(plan.read.config_version)) abort();
    if (plan.write.config_version != plan.read.config_version) abort();
    if (plan.hub == HubKind::None || plan.tuning.empty()) abort();
    Plan back = parsePlanFile(formatPlanFile(plan));
    if (back.hub != plan.hub || back.tuning != plan.tuning || back.madeAt != plan.madeAt ||
        memcmp(blockBytes(&back.read), blockBytes(&plan.read), kIrConfigSize) != 0 ||
        memcmp(blockBytes(&back.write), blockBytes(&plan.write), kIrConfigSize) != 0) {
        abort();
    }
    return 0;
}
