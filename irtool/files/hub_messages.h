// How the hub commands name a failed exchange: the node, the request by
// its name in the core's table, and the system's error.
#pragma once

#include <stdint.h>

#include <string>

#include "core/hub/hub_nodes.h"

namespace ambrix_ir {

// "/dev/kovish: REG_READ failed: No such file or directory (no hub found: ...)".
std::string exchangeFailure(HubKind hubKind, HubNode node, uint32_t code, int error);

// " (no hub found: neither /dev/stm401 nor /dev/kovish exists)" where no
// hub was found, or "".
std::string noHubHint(HubKind hubKind);

// The request's name on `node` ("IR_CONFIG_GET"), or "request".
std::string requestName(HubNode node, uint32_t code);

}  // namespace ambrix_ir
