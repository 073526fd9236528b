/*
 * Turns the core tables' indices, hub kinds and layouts into the text the tool prints, and typed
 * names back into them. Unknown names come back as -1, an empty optional or HubKind::None, so the
 * caller decides how to refuse them. The hub and layout text is built in steps: layoutLabel asks
 * hubsOfLayout, which keeps the hubs whose version 7 layout matches and names each through
 * hubName.
 */
#include "names.h"

#include <iterator>

#include "core/hub/hub_nodes.h"
#include "core/irconfig/ir_block.h"

namespace ambrix_ir {

namespace {

// The core compares C strings; a name with an embedded NUL would match
// its prefix there.
bool plainName(std::string_view name) {
    return name.find('\0') == std::string_view::npos;
}

}  // namespace

std::string memberName(size_t valueIndex) { return valueName(valueIndex).text; }

int findChannel(std::string_view name) {
    // The copy into a std::string supplies the terminating NUL that c_str() needs; a string_view
    // need not end in one.
    return plainName(name) ? channelIndex(std::string(name).c_str()) : -1;
}

int findLedMember(std::string_view name) {
    return plainName(name) ? ledMemberIndex(std::string(name).c_str()) : -1;
}

int findGlobalMember(std::string_view name) {
    return plainName(name) ? globalMemberIndex(std::string(name).c_str()) : -1;
}

int findHeaderField(std::string_view name) {
    for (size_t h = 0; h < std::size(kHeaderFields); ++h) {
        // Compares the whole length of `name`, so a name with an embedded NUL fails here without
        // plainName.
        if (name == kHeaderFields[h].name) return static_cast<int>(h);
    }
    return -1;
}

std::vector<std::string> channelNames() {
    return {std::begin(kChannelMembers), std::end(kChannelMembers)};
}

std::vector<std::string> ledMemberNames() {
    std::vector<std::string> names;
    for (const TuningMember& member : kLedMembers) names.push_back(member.javaName);
    return names;
}

std::vector<std::string> globalMemberNames() {
    std::vector<std::string> names;
    for (const TuningMember& member : kGlobalMembers) names.push_back(member.javaName);
    return names;
}

std::vector<std::string> headerFieldNames() {
    std::vector<std::string> names;
    for (const HeaderField& field : kHeaderFields) names.push_back(field.name);
    return names;
}

bool isVersionField(size_t headerIndex) {
    // Told by its offset in the struct, not by its name. The index is not checked: it must lie
    // within kHeaderFields.
    return kHeaderFields[headerIndex].offset == offsetof(stm401_ir_config, config_version);
}

const char* layoutName(TuningLayout layout) {
    return layout == TuningLayout::Packed ? "packed" : "aligned";
}

std::optional<TuningLayout> layoutNamed(std::string_view name) {
    if (name == "packed") return TuningLayout::Packed;
    if (name == "aligned") return TuningLayout::Aligned;
    return std::nullopt;
}

std::string hubName(HubKind hubKind) {
    if (hubKind == HubKind::None) return "none";
    return nodeName(detectedHub(hubKind));
}

HubKind hubKindNamed(std::string_view name) {
    for (HubKind kind : kHubKinds) {
        // kHubKinds leaves out None, so "none" and an unknown name give the same result.
        if (hubName(kind) == name) return kind;
    }
    return HubKind::None;
}

std::string hubsOfLayout(TuningLayout layout) {
    std::string hubs;
    for (HubKind kind : kHubKinds) {
        if (layoutFor(7, kind) != layout) continue;
        hubs += (hubs.empty() ? "" : ", ") + hubName(kind);
    }
    return hubs;
}

std::string layoutLabel(int version, TuningLayout layout) {
    // Only version 7 is split by hub, so version 6 packed reads "version 6, packed layout (every
    // hub)".
    std::string hubs = version == 7 ? hubsOfLayout(layout) : "every hub";
    return "version " + std::to_string(version) + ", " + layoutName(layout) + " layout (" + hubs +
           ")";
}

}  // namespace ambrix_ir
