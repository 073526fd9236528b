#include "files/hub_messages.h"

#include <string.h>

#include "core/hub/request_codes.h"

namespace ambrix_ir {

std::string requestName(HubNode node, uint32_t code) {
    const hub_request::Row* row = hub_request::find(node, code);
    return row != nullptr ? row->name : "request";
}

std::string exchangeFailure(HubKind hubKind, HubNode node, uint32_t code, int error) {
    std::string hint = hubKind != HubKind::None
                           ? ""
                           : std::string(" (no hub found: neither ") + kStm401Node + " nor " +
                                 kKovishNode + " exists)";
    return std::string(nodePath(node)) + ": " + requestName(node, code) + " failed: " +
           strerror(error) + hint;
}

}  // namespace ambrix_ir
