// A block as a list of fields in offset order: the header fields, then per
// layout the members, gap bytes and untouched runs, all from the core's
// tables; for an unknown version one run for the whole tuning area.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

enum class FieldKind { Header, Member, Gap, Untouched, UnknownArea };

struct Field {
    FieldKind kind;
    size_t offset;
    size_t width;
    size_t index;  // Header: row of kHeaderFields; Member: value index

    // "ir_disable_flags", "mTopRight.mAmbientSelection", "(gap)", ...
    std::string name() const;
    // The field's little-endian value in `block` (header fields and members).
    uint32_t value(const stm401_ir_config& block) const;
};

// nullopt: a version the tuning area of which is unknown.
std::vector<Field> blockFields(std::optional<TuningLayout> layout);

// "14" or "14-15".
std::string byteRange(size_t offset, size_t width);

}  // namespace ambrix_ir
