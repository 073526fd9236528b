// Names of what the core tables hold, as the tool shows and reads them:
// members ("mTopRight.mAmbientSelection", "mIdleCount"), header fields,
// hubs and layouts.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tuning/tuning_layout.h"

namespace ambrix_ir {

// A value's member name: "channel.member" for LED channel members.
std::string memberName(size_t valueIndex);

// Index in the core lists, or -1. Names with an embedded NUL match nothing.
int findChannel(std::string_view name);
int findLedMember(std::string_view name);
int findGlobalMember(std::string_view name);
int findHeaderField(std::string_view name);

// The names the core lists hold, in their order: what a misspelt name is
// matched against.
std::vector<std::string> channelNames();
std::vector<std::string> ledMemberNames();
std::vector<std::string> globalMemberNames();
std::vector<std::string> headerFieldNames();

// The header field that holds the version byte: it comes from the tuning
// version, never from a header entry of its own.
bool isVersionField(size_t headerIndex);

// "packed" / "aligned", and back.
const char* layoutName(TuningLayout layout);
std::optional<TuningLayout> layoutNamed(std::string_view name);

// Hubs by the name of their node ("stm401", "kovish"); HubKind::None is "none".
std::string hubName(HubKind hubKind);
HubKind hubKindNamed(std::string_view name);  // None when no hub has that name
constexpr HubKind kHubKinds[] = {HubKind::Stm401, HubKind::Kovish};

// The hubs whose version 7 upload takes `layout`, as "stm401" or "kovish".
std::string hubsOfLayout(TuningLayout layout);

// "version 7, aligned layout (kovish)"; version 6: "(every hub)".
std::string layoutLabel(int version, TuningLayout layout);

// The three layouts a block can have, in the order the tool lists them.
struct BlockLayout {
    int version;
    TuningLayout layout;
};
constexpr BlockLayout kBlockLayouts[] = {
    {6, TuningLayout::Packed}, {7, TuningLayout::Packed}, {7, TuningLayout::Aligned}};

}  // namespace ambrix_ir
