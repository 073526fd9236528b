/*
 * Cuts a block into fields by walking its layout's byte map, and gives each field its name and
 * value on demand. A field holds only its place and a table index, not the bytes, so one list from
 * blockFields serves two blocks being compared.
 */
#include "show/block_fields.h"

#include <iterator>

#include "names.h"

namespace ambrix_ir {

std::string Field::name() const {
    switch (kind) {
        case FieldKind::Header: return kHeaderFields[index].name;
        case FieldKind::Member: return memberName(index);
        case FieldKind::Gap: return "(gap)";
        case FieldKind::Untouched: return "(untouched)";
        case FieldKind::UnknownArea: return "(tuning area of an unknown version)";
    }
    return "";
}

uint32_t Field::value(const stm401_ir_config& block) const {
    return littleEndianValue(blockBytes(&block) + offset, width);
}

std::vector<Field> blockFields(std::optional<TuningLayout> layout) {
    std::vector<Field> fields;
    for (size_t h = 0; h < std::size(kHeaderFields); ++h) {
        fields.push_back({FieldKind::Header, kHeaderFields[h].offset, kHeaderFields[h].width, h});
    }
    if (!layout) {
        fields.push_back({FieldKind::UnknownArea, kHeaderSize, kIrConfigSize - kHeaderSize, 0});
        return fields;
    }
    const ByteMap& map = layoutByteMap(*layout);
    size_t b = kHeaderSize;
    // Each case moves b past what it has added, so a member is listed once, at its first byte, and
    // the walk ends.
    while (b < kIrConfigSize) {
        switch (map.role[b]) {
            case ByteRole::Member: {
                size_t value = map.value[b];
                fields.push_back({FieldKind::Member, b, valueWidth(value), value});
                b += valueWidth(value);
                break;
            }
            case ByteRole::Gap:
                fields.push_back({FieldKind::Gap, b, 1, 0});
                ++b;
                break;
            case ByteRole::Untouched:
            case ByteRole::Header: {
                // The run ends where the role changes, so a Header stretch here becomes a field
                // apart from an Untouched one beside it, though both are listed as Untouched.
                size_t end = b;
                while (end < kIrConfigSize && map.role[end] == map.role[b]) ++end;
                fields.push_back({FieldKind::Untouched, b, end - b, 0});
                b = end;
                break;
            }
        }
    }
    return fields;
}

std::string byteRange(size_t offset, size_t width) {
    if (width == 1) return std::to_string(offset);
    // Offset 4 with width 4 gives 4-7; width must be at least 1.
    return std::to_string(offset) + "-" + std::to_string(offset + width - 1);
}

}  // namespace ambrix_ir
