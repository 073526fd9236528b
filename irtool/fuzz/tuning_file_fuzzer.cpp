// Any input either is refused with a TuningFileError or gives a tuning set
// that places into a block in every layout; the tuning file written of that
// block reads back and places into the very same block.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "errors.h"
#include "files/placement.h"
#include "files/tuning_file.h"

using namespace ambrix_ir;

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TuningFile file;
    try {
        file = parseTuningFile(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const TuningFileError&) {
        return 0;
    }
    misfits(file);
    for (TuningLayout layout : {TuningLayout::Packed, TuningLayout::Aligned}) {
        stm401_ir_config block;
        memset(&block, 0, sizeof(block));
        block.config_version = static_cast<uint8_t>(file.tuningVersion);
        try {
            placeTuning(file, layout, true, block);
        } catch (const ToolError&) {
            continue;  // a bytes entry on a member byte of this layout
        }
        TuningFile written = parseTuningFile(writeTuningFile(block, layout));
        stm401_ir_config again;
        memset(&again, 0, sizeof(again));
        again.config_version = static_cast<uint8_t>(written.tuningVersion);
        placeTuning(written, layout, true, again);
        if (written.givenValues() != kTuningValueCount ||
            memcmp(&again, &block, sizeof(block)) != 0) {
            abort();
        }
    }
    return 0;
}
