/*
 * Lays out a block, or the differences between two, as aligned text columns. Both reports walk the
 * fields from blockFields, and hasValue splits them: header fields and members are shown by value,
 * the rest by their bytes. Names or changes are gathered before the rows are written, since a
 * column's width depends on its longest entry. Padding is added before a style, so that whatever
 * the style adds does not count towards the width.
 */
#include "show/block_report.h"

#include <algorithm>
#include <vector>

#include "show/block_fields.h"
#include "names.h"
#include "numbers.h"

namespace ambrix_ir {

namespace {

constexpr size_t kBytesPerRow = 16;

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Text wider than the column comes back whole, which shifts the row but loses nothing; padded does
// the same.
std::string rightAligned(const std::string& text, size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Flag words read best in hex, everything else in decimal.
std::string shownValue(const Field& field, uint32_t value) {
    if (field.kind == FieldKind::Header && field.width > 1) return hex(value, field.width);
    return std::to_string(value);
}

bool hasValue(const Field& field) {
    return field.kind == FieldKind::Header || field.kind == FieldKind::Member;
}

}  // namespace

// An unknown version still gets a line, so decodeReport can head its table either way.
std::string layoutLine(int version, std::optional<TuningLayout> layout) {
    if (layout) return layoutLabel(version, *layout);
    return "version " + std::to_string(version) + ": the tuning area is unknown (known: " +
           std::to_string(kFirstKnownVersion) + " and " + std::to_string(kLastKnownVersion) + ")";
}

std::string decodeReport(const stm401_ir_config& block, std::optional<TuningLayout> layout,
                         const Style& style) {
    const uint8_t* bytes = blockBytes(&block);
    std::vector<Field> fields = blockFields(layout);
    std::vector<std::string> names;
    // The length of the heading "field", the least this column can be.
    size_t nameWidth = 5;
    for (const Field& field : fields) {
        names.push_back(field.name());
        nameWidth = std::max(nameWidth, names.back().size());
    }
    constexpr size_t kBytesWidth = 11;  // a 4-byte flag word

    std::string text = style.bold(layoutLine(block.config_version, layout)) + "\n\n";
    // The heading's widths match the rows: six for the offset, five for the width, two spaces
    // after each.
    text += style.bold("offset  width  " + padded("field", nameWidth) + "  " +
                       padded("bytes", kBytesWidth) + "  value") + "\n";
    for (size_t f = 0; f < fields.size(); ++f) {
        const Field& field = fields[f];
        std::string lead = rightAligned(std::to_string(field.offset), 6) + "  " +
                           rightAligned(std::to_string(field.width), 5) + "  ";
        std::string name = padded(names[f], nameWidth);
        if (!hasValue(field)) {
            // Rows of sixteen bytes under one another.
            std::string indent(lead.size() + nameWidth + 2, ' ');
            // A run of 40 bytes takes rows of 16, 16 and 8. They count from the field's own
            // offset, which need not be a multiple of 16.
            for (size_t row = 0; row < field.width; row += kBytesPerRow) {
                size_t count = std::min(kBytesPerRow, field.width - row);
                std::string line = row == 0 ? lead + name + "  " : indent;
                text += style.dim(line + hexBytes(bytes + field.offset + row, count)) + "\n";
            }
            continue;
        }
        text += lead + name + "  " +
                padded(hexBytes(bytes + field.offset, field.width), kBytesWidth) + "  " +
                shownValue(field, field.value(block)) + "\n";
    }
    return text;
}

std::string diffReport(const stm401_ir_config& before, const stm401_ir_config& after,
                       std::optional<TuningLayout> layout, const Style& style) {
    struct Change {
        std::string name, range, old, fresh;
    };
    std::vector<Change> changes;
    const uint8_t* a = blockBytes(&before);
    const uint8_t* b = blockBytes(&after);
    // One field list serves both blocks, so both must be laid out in `layout`; with nullopt the
    // whole tuning area is compared byte by byte.
    for (const Field& field : blockFields(layout)) {
        if (hasValue(field)) {
            uint32_t old = field.value(before), fresh = field.value(after);
            if (old != fresh) {
                changes.push_back({field.name(), byteRange(field.offset, field.width),
                                   shownValue(field, old), shownValue(field, fresh)});
            }
            continue;
        }
        const char* what = field.kind == FieldKind::Gap         ? "gap"
                         : field.kind == FieldKind::Untouched   ? "untouched"
                                                                : "tuning area";
        // Byte by byte even within a run, so a long untouched stretch names just the offsets that
        // changed.
        for (size_t i = field.offset; i < field.offset + field.width; ++i) {
            if (a[i] == b[i]) continue;
            changes.push_back({"byte " + std::to_string(i) + " (" + what + ")", std::to_string(i),
                               hex(a[i], 1), hex(b[i], 1)});
        }
    }
    // Measured once all changes are known. The new value ends the line and needs no width.
    size_t nameWidth = 0, rangeWidth = 0, oldWidth = 0;
    for (const Change& change : changes) {
        nameWidth = std::max(nameWidth, change.name.size());
        rangeWidth = std::max(rangeWidth, change.range.size());
        oldWidth = std::max(oldWidth, change.old.size());
    }
    std::string text;
    for (const Change& change : changes) {
        text += padded(change.name, nameWidth) + "  " + padded(change.range, rangeWidth) + "  " +
                style.old(rightAligned(change.old, oldWidth)) + " -> " + style.fresh(change.fresh) +
                "\n";
    }
    return text;
}

}  // namespace ambrix_ir
