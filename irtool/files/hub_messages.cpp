/*
 * Joins the node's path, the request's name and the system's error text into one line for a failed
 * hub exchange, with a hint added where no hub was found.
 */
#include "files/hub_messages.h"

#include <string.h>

#include "core/hub/request_codes.h"

namespace ambrix_ir {

std::string requestName(HubNode node, uint32_t code) {
    const hub_request::Row* row = hub_request::find(node, code);
    return row != nullptr ? row->name : "request";
}

std::string noHubHint(HubKind hubKind) {
    if (hubKind != HubKind::None) return "";
    return std::string(" (no hub found: neither ") + kStm401Node + " nor " + kKovishNode +
           " exists)";
}

// Takes the errno value as an argument, so the string building here cannot disturb it before
// strerror reads it.
std::string exchangeFailure(HubKind hubKind, HubNode node, uint32_t code, int error) {
    return std::string(nodePath(node)) + ": " + requestName(node, code) + " failed: " +
           strerror(error) + noHubHint(hubKind);
}

}  // namespace ambrix_ir
