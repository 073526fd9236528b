// What a byte of a traced buffer is, by the library's own tables: a block
// header field or tuning member, a frame's header byte or value.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/hub/hub_nodes.h"

namespace trace {

// A 255-byte block seen on `node`; its tuning layout follows from its
// config_version and the hub kind the node stands for.
std::string blockMember(const std::vector<uint8_t>& block, size_t offset, HubNode node);

// A register frame (or its reply) of a REG_READ or REG_WRITE on `node`.
std::string frameMember(const std::vector<uint8_t>& sent, size_t offset, HubNode node, bool write);

// The member of `offset` in the buffer of any request: "" when the buffer
// has no members (the version word, an unsized frame).
std::string bufferMember(HubNode node, uint32_t code, const std::vector<uint8_t>& sent,
                         const std::vector<uint8_t>& buffer, size_t offset);

// One member of a block whose value is read as the library reads it.
struct BlockValue {
    std::string name;
    size_t offset;
    size_t width;
    uint32_t value;
};

// Every named member of the block: the header fields, then (for a known
// config_version) the 115 tuning values in the layout the node's hub uses.
std::vector<BlockValue> blockValues(const std::vector<uint8_t>& block, HubNode node);

}  // namespace trace
