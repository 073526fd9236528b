// How ambrix-ir ends, its trace commands included: the trace reader returns
// these statuses and the tool exits with them, so a script reads one set.
// A process whose simulated hub refuses to start ends with kExitBadInput too.
#pragma once

constexpr int kExitOk = 0;         // done; for a diff, the blocks or traces agree
constexpr int kExitHubFailed = 1;  // a hub exchange failed
constexpr int kExitDiffer = 1;     // diff: the blocks or traces part
constexpr int kExitBadInput = 2;   // bad usage or bad input
