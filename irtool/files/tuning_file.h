// Tuning files: a tuning set as JSON, its members named exactly as the Java
// fields.
//
//   {
//     "format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7,
//     "mTopRight": {"mAmbientSelection": 1, "mAmbientOffsetHP": "0x0120", ...},
//     "mBottomLeft": {...}, "mBottomRight": {...}, "mBottomBoth": {...},
//     "mIdleCount": 12, ...,
//     "header": {"byte0": "0xff", "ir_disable_flags": "0x00000000", ...},
//     "bytes": {"212": "0x00", ...},
//     "hub": "kovish", "note": "free text, kept and ignored"
//   }
//
// Values are integers, written as decimal numbers or as "0x..." strings.
// Every member is optional: one left out keeps the base block's bytes.
// "header" (the header fields but the version byte, which is the tuning
// version) and "bytes" (gap and untouched bytes by offset) are optional too;
// decode --json writes them so that encode gives back the very block.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

constexpr char kTuningFormatName[] = "ambrix-ir-tuning";
constexpr int kTuningFormatVersion = 1;

// The keys of a tuning file beside the members.
constexpr char kFormatKey[] = "format";
constexpr char kFormatVersionKey[] = "formatVersion";
constexpr char kTuningVersionKey[] = "tuningVersion";
constexpr char kHeaderKey[] = "header";
constexpr char kBytesKey[] = "bytes";
// The hub whose layout the set is for, and a free text kept with it.
constexpr char kHubKey[] = "hub";
constexpr char kNoteKey[] = "note";

struct TuningFile {
    int tuningVersion = 0;
    // Java ints, as given; whether they fit their fields is the placement's
    // business.
    std::optional<int32_t> values[kTuningValueCount];
    std::optional<uint32_t> header[std::size(kHeaderFields)];
    std::optional<uint8_t> bytes[kIrConfigSize];
    HubKind hub = HubKind::None;  // "hub": which layout a version 7 set takes
    std::string note;

    size_t givenValues() const;
    bool hasBlockBytes() const;  // a header or bytes entry
};

// What was wrong, naming the member (and for syntax errors the line and
// column).
class TuningFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TuningFile parseTuningFile(std::string_view text);

// The tuning file of a block of version 6 or 7 in `layout`, with its header
// and every gap and untouched byte, and the hub when it is known.
std::string writeTuningFile(const stm401_ir_config& block, TuningLayout layout,
                            HubKind hub = HubKind::None, const std::string& note = "");

}  // namespace ambrix_ir
