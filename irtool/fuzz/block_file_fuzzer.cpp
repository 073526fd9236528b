// Any input either is refused with a BlockFileError or gives a block that
// the tool's own hex form carries back unchanged.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "files/block_file.h"

using namespace ambrix_ir;

// libFuzzer calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BlockFile file;
    try {
        file = parseBlockFile(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const BlockFileError&) {
        return 0;
    }
    BlockFile again = parseBlockFile(formatHexBlock(file.block));
    if (again.format != BlockFormat::ToolHex ||
        memcmp(blockBytes(&again.block), blockBytes(&file.block), kIrConfigSize) != 0) {
        abort();
    }
    return 0;
}
