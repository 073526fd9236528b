/*
 * Writes one block in a chosen form and maps the forms to and from their names. blockInForm picks
 * the writer. The C array copies the bytes in order and needs the layout only for its label,
 * whereas the Java form reads each member at the offset the layout gives it, so a wrong layout
 * yields wrong values there.
 */
#include "show/block_forms.h"

#include <stdio.h>

#include "files/block_file.h"
#include "names.h"

namespace ambrix_ir {

namespace {

// In the order of BlockForm, as both lookups below go between index and form by a cast.
constexpr const char* kFormNames[] = {"raw", "hex", "c-array", "java"};

std::string cArray(const stm401_ir_config& config, TuningLayout layout) {
    const uint8_t* bytes = blockBytes(&config);
    std::string text = "/* IR configuration block, " + layoutLabel(config.config_version, layout) +
                       " */\nstatic const unsigned char ir_config_block[" +
                       std::to_string(kIrConfigSize) + "] = {\n";
    for (size_t offset = 0; offset < kIrConfigSize; offset += 12) {
        text += "   ";
        // 255 bytes make 21 full rows of 12 and a last one of 3, which the second test cuts short.
        for (size_t b = offset; b < offset + 12 && b < kIrConfigSize; ++b) {
            // Six characters and the closing NUL fit, since a byte has at most two hex digits.
            char byte[8];
            snprintf(byte, sizeof(byte), " 0x%02x,", bytes[b]);
            text += byte;
        }
        text += "\n";
    }
    return text + "};\n";
}

std::string java(const stm401_ir_config& config, TuningLayout layout) {
    const uint8_t* bytes = blockBytes(&config);
    const TuningOffsets& offsets = layoutOffsets(layout);
    // Version 7 gives Tuning7.IRTuningParameters.
    std::string type = "Tuning" + std::to_string(config.config_version) + ".IRTuningParameters";
    std::string text = "// " + layoutLabel(config.config_version, layout) +
                       ": the upload writes exactly this block's tuning area\n" + type +
                       " params = new " + type + "();\n";
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        text += "params." + memberName(i) + " = " +
                std::to_string(littleEndianValue(bytes + offsets.offset[i], valueWidth(i))) + ";\n";
    }
    return text;
}

}  // namespace

const char* blockFormName(BlockForm form) { return kFormNames[static_cast<size_t>(form)]; }

std::optional<BlockForm> blockFormNamed(const std::string& name) {
    for (size_t f = 0; f < std::size(kFormNames); ++f) {
        if (name == kFormNames[f]) return static_cast<BlockForm>(f);
    }
    return std::nullopt;
}

std::string blockInForm(const stm401_ir_config& block, BlockForm form, TuningLayout layout,
                        HubKind hub) {
    switch (form) {
        case BlockForm::Raw:
            // The length is given because a zero byte would otherwise end the string.
            return std::string(reinterpret_cast<const char*>(blockBytes(&block)), kIrConfigSize);
        case BlockForm::Hex: return formatHexBlock(block, hub, layout);
        case BlockForm::CArray: return cArray(block, layout);
        case BlockForm::Java: return java(block, layout);
    }
    return "";
}

}  // namespace ambrix_ir
