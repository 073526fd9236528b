// Hub detection and the kind of hub it finds. No JNI.
#pragma once

#include "core/visibility.h"

// What hub detection found: None (never cached), Stm401 when /dev/stm401
// exists, Kovish when only /dev/kovish does. Cached once it is a hub.
enum class HubKind : int { None = 0, Stm401 = 1, Kovish = 2 };

HubKind detectHubKind();

// The exported name the ELF contract fixes for detectHubKind: it returns
// the kind as its number, not a version.
AMBRIX_EXPORT int getSensorhubVersion();
