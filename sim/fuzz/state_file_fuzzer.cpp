// The simulated hub's state file parser under libFuzzer: any bytes are a
// state or a refusal that names a line, and a parsed state written out
// reads back as itself.
#include <stdlib.h>
#include <string.h>

#include "state_file.h"

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ambrix_sim::SavedState state, again;
    static char text[ambrix_sim::kMaxStateFile];
    char why[256];
    if (!ambrix_sim::parseSimState(reinterpret_cast<const char*>(data), size, &state, why, sizeof why)) {
        if (strncmp(why, "line ", 5) != 0) abort();
        return 0;
    }
    size_t length = ambrix_sim::formatSimState(state, text, sizeof text);
    if (!ambrix_sim::parseSimState(text, length, &again, why, sizeof why)) abort();
    if (!ambrix_sim::sameSimState(state, again)) abort();
    return 0;
}
