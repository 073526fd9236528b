// The read-modify-write of the IR configuration block behind every block
// update: the natives' and the block tool's alike. No JNI.
#pragma once

#include <stdint.h>

#include "core/irconfig/ir_block.h"

// Why a block update gave up.
struct BlockFailure {
    enum Kind : uint8_t { None, Device, UnknownVersion, OtherTuningVersion, NullMember };
    Kind kind;
    int value;             // Device: the error number; versions: the version found
    int expectedVersion;   // OtherTuningVersion
    const char* member;    // NullMember: the Java name of the missing object
};

constexpr BlockFailure kNoFailure = {BlockFailure::None, 0, 0, nullptr};

// Changes the block in place between its read and its write; a failure
// stops the update before anything is written.
using BlockChange = BlockFailure (*)(stm401_ir_config* config, void* context);

constexpr int kAnyVersion = 0;

// Reads the block from the hub of `hubKind`, requires `requiredVersion`
// (kAnyVersion: no test), applies `change` and writes the block back. Takes
// no lock: callers that share a process order their updates themselves.
BlockFailure updateBlock(HubKind hubKind, int requiredVersion, BlockChange change, void* context);
