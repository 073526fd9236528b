// The one exchange funnel: open a node, issue one request, close it. No JNI.
#pragma once

#include <stdint.h>

// What one open-request-close exchange produced. `error` is the errno the
// failing step left, 0 when none.
struct HubExchange {
    bool opened;
    int result;
    int error;
};

// Opens `node` read-write and close-on-exec, issues one request, closes it.
HubExchange hubExchange(const char* node, uint32_t request, void* argument);

// The device-call rule: 0 when the node opened and the request returned
// exactly 0, otherwise the error number to report (never 0).
int deviceCallError(const HubExchange& exchange);

// The version query's rule: a result of 0 or more from an opened node is the
// firmware version.
inline bool versionAnswered(const HubExchange& exchange) {
    return exchange.opened && exchange.result >= 0;
}

// hubExchange judged by the device-call rule.
inline int deviceRequest(const char* node, uint32_t request, void* argument) {
    return deviceCallError(hubExchange(node, request, argument));
}
