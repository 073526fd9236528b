/*
 * Names the bytes of traced hub buffers by looking their offsets up in the library's layout and
 * register tables. bufferMember finds the request's row from the node and code, then hands block
 * requests to blockMember and register requests to frameMember. blockValues works on a whole block
 * instead, listing its members with their values. Both block functions get the tuning layout from
 * layoutOf, and without one they can still name the header fields.
 */
#include "trace/read/members.h"

#include "core/diagnostics/replies.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace trace {
namespace {

// The layout a block is read in; false for a config_version of no layout.
bool layoutOf(const std::vector<uint8_t>& block, HubNode node, TuningLayout* layout) {
    // The size test comes first because the version in byte 1 may be read only once the block is
    // known to be of full length. On false, `*layout` keeps what the caller put there.
    if (block.size() != kIrConfigSize || !isKnownVersion(block[1])) return false;
    *layout = layoutFor(block[1], hubKindOf(node));
    return true;
}

}  // namespace

std::vector<BlockValue> blockValues(const std::vector<uint8_t>& block, HubNode node) {
    std::vector<BlockValue> values;
    if (block.size() != kIrConfigSize) return values;
    for (const HeaderField& field : kHeaderFields) {
        values.push_back({field.name, field.offset, field.width, littleEndianValue(&block[field.offset], field.width)});
    }
    TuningLayout layout = TuningLayout::Packed;
    if (!layoutOf(block, node, &layout)) return values;
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        // Name and width depend on i alone and only the offset on the layout, so the lists of two
        // blocks with known versions line up index by index even when their layouts differ.
        size_t offset = layoutOffsets(layout).offset[i];
        values.push_back({valueName(i).text, offset, valueWidth(i), littleEndianValue(&block[offset], valueWidth(i))});
    }
    return values;
}

std::string blockMember(const std::vector<uint8_t>& block, size_t offset, HubNode node) {
    for (const HeaderField& field : kHeaderFields) {
        // A field at offset 4 of width 2 covers bytes 4 and 5, which get the suffixes [0] and [1].
        if (offset >= field.offset && offset < size_t(field.offset) + field.width) {
            return field.width == 1 ? field.name : std::string(field.name) + "[" + std::to_string(offset - field.offset) + "]";
        }
    }
    std::string area = "tuning_area[" + std::to_string(offset - kHeaderSize) + "]";
    TuningLayout layout = TuningLayout::Packed;
    if (!layoutOf(block, node, &layout)) return area + " (config_version unknown)";
    const ByteMap& map = layoutByteMap(layout);
    const TuningOffsets& offsets = layoutOffsets(layout);
    // The map is indexed from the start of the block, while the number in `area` counts from the
    // header's end. The caller must keep the offset within the block.
    if (map.role[offset] == ByteRole::Member) {
        size_t value = map.value[offset];
        std::string name = valueName(value).text;
        if (valueWidth(value) == 2) name += offset == offsets.offset[value] ? " (low byte)" : " (high byte)";
        return name;
    }
    // The bytes between the header and the aligned area's start are named
    // gap bytes too: they lie before the first value, not after the last.
    return area + (offset >= offsets.end ? " (after the tuning values)" : " (gap byte)");
}

std::string frameMember(const std::vector<uint8_t>& sent, size_t offset, HubNode node, bool write) {
    static const char* const kHeader[kFrameHeaderSize] = {"reserved byte 0", "register", "reserved byte 2",
                                                          "length byte"};
    if (write) {
        if (offset < kFrameHeaderSize) return kHeader[offset];
        // Values are two bytes wide: bytes 0 and 1 after the header are value 0, byte 5 is in
        // value 2.
        return "value " + std::to_string((offset - kFrameHeaderSize) / 2);
    }
    // A read's reply overwrites the frame from byte 0.
    const RegisterRow* row = sent.size() >= kFrameHeaderSize
        ? findRegister(node, FrameDirection::Read, sent[1], sent[3]) : nullptr;
    // Rows are compared by address, so a null row, from a short frame or an unlisted register,
    // matches neither diagnostic register and falls through to the plain names.
    const ReplyField* field = row == &kRegisters[kLedAnalyticsRegister]       ? replyFieldAt(kLedAnalyticsFields, offset)
                            : row == &kRegisters[kStateInformationRegister] ? replyFieldAt(kStateInformationFields, offset)
                                                                             : nullptr;
    if (field != nullptr) return field->name;
    return offset < kFrameHeaderSize ? kHeader[offset] : "byte " + std::to_string(offset);
}

std::string bufferMember(HubNode node, uint32_t code, const std::vector<uint8_t>& sent,
                         const std::vector<uint8_t>& buffer, size_t offset) {
    const hub_request::Row* row = hub_request::find(node, code);
    if (row == nullptr) return "";
    switch (row->request) {
        case hub_request::Request::IrConfigGet:
        case hub_request::Request::IrConfigSet:
            return blockMember(buffer, offset, node);
        case hub_request::Request::RegRead:
            return frameMember(sent, offset, node, false);
        case hub_request::Request::RegWrite:
            return frameMember(sent, offset, node, true);
        case hub_request::Request::GetVersion:
            break;
    }
    return "";
}

}  // namespace trace
