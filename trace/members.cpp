#include "trace/members.h"

#include "core/diagnostics/replies.h"
#include "core/hub/register_table.h"
#include "core/hub/request_codes.h"
#include "core/irconfig/ir_block.h"
#include "core/tuning/tuning_layout.h"

namespace trace {
namespace {

// The hub kind a node's blocks are laid out for.
HubKind hubKindOf(HubNode node) { return node == HubNode::Stm401 ? HubKind::Stm401 : HubKind::Kovish; }

std::string tuningName(size_t index) {
    constexpr size_t kLedValues = kChannelCount * kLedMemberCount;
    if (index < kLedValues) {
        return std::string(kChannelMembers[index / kLedMemberCount]) + "." +
               kLedMembers[index % kLedMemberCount].javaName;
    }
    return kGlobalMembers[index - kLedValues].javaName;
}

const TuningOffsets* layoutOf(const std::vector<uint8_t>& block, HubNode node) {
    if (block.size() != kIrConfigSize || !isKnownVersion(block[1])) return nullptr;
    return layoutFor(block[1], hubKindOf(node)) == TuningLayout::Packed ? &kPackedOffsets : &kAlignedOffsets;
}

}  // namespace

std::vector<BlockValue> blockValues(const std::vector<uint8_t>& block, HubNode node) {
    std::vector<BlockValue> values;
    if (block.size() != kIrConfigSize) return values;
    for (const HeaderField& field : kHeaderFields) {
        values.push_back({field.name, field.offset, field.width, littleEndianValue(&block[field.offset], field.width)});
    }
    const TuningOffsets* layout = layoutOf(block, node);
    if (layout == nullptr) return values;
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        size_t offset = layout->offset[i];
        values.push_back({tuningName(i), offset, valueWidth(i), littleEndianValue(&block[offset], valueWidth(i))});
    }
    return values;
}

std::string blockMember(const std::vector<uint8_t>& block, size_t offset, HubNode node) {
    for (const HeaderField& field : kHeaderFields) {
        if (offset >= field.offset && offset < size_t(field.offset) + field.width) {
            return field.width == 1 ? field.name : std::string(field.name) + "[" + std::to_string(offset - field.offset) + "]";
        }
    }
    std::string area = "tuning_area[" + std::to_string(offset - kHeaderSize) + "]";
    const TuningOffsets* layout = layoutOf(block, node);
    if (layout == nullptr) return area + " (config_version unknown)";
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        if (offset >= layout->offset[i] && offset < layout->offset[i] + valueWidth(i)) {
            std::string name = tuningName(i);
            if (valueWidth(i) == 2) name += offset == layout->offset[i] ? " (low byte)" : " (high byte)";
            return name;
        }
    }
    return area + (offset >= layout->end ? " (after the tuning values)" : " (gap byte)");
}

std::string frameMember(const std::vector<uint8_t>& sent, size_t offset, HubNode node, bool write) {
    static const char* const kHeader[kFrameHeaderSize] = {"reserved byte 0", "register", "reserved byte 2",
                                                          "length byte"};
    if (write) {
        if (offset < kFrameHeaderSize) return kHeader[offset];
        return "value " + std::to_string((offset - kFrameHeaderSize) / 2);
    }
    // A read's reply overwrites the frame from byte 0.
    const RegisterRow* row = sent.size() >= kFrameHeaderSize
        ? findRegister(node, FrameDirection::Read, sent[1], sent[3]) : nullptr;
    if (row == &kRegisters[kLedAnalyticsRegister]) return kLedAnalyticsFields[offset / 2];
    if (row == &kRegisters[kStateInformationRegister]) {
        return offset == 0 ? kStateInformationFields[0] : kStateInformationFields[1 + (offset - 1) / 4];
    }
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
