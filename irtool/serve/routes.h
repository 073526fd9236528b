// The workbench's groups of routes, each in a file of its own; serve adds
// every group in kRouteGroups (serve_command.cpp).
#pragma once

#include "serve/workbench.h"

namespace ambrix_ir::serve {

void addPageRoutes(Workbench& workbench);     // /, /app/...
void addSessionRoutes(Workbench& workbench);  // /api/session, /api/tables, /api/files
void addBenchRoutes(Workbench& workbench);    // /api/bench
void addRunRoutes(Workbench& workbench);      // /api/run
void addHubRoutes(Workbench& workbench);      // /api/hub/...
void addTraceRoutes(Workbench& workbench);    // /api/traces/...

}  // namespace ambrix_ir::serve
