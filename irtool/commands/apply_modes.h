// apply's modes: --dry-run (the block it would write, nothing written; with
// -o its plan), --expect (a dry run's plan written, only onto the block it
// read), --verify (the read-back after the write, byte by byte) and --watch
// (apply again at every save of the tuning file).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "core/hub/hub_kind.h"
#include "core/irconfig/block_update.h"
#include "core/tuning/tuning_layout.h"
#include "io.h"

namespace ambrix_ir {

struct ApplyModes {
    bool dryRun = false;
    bool verify = false;
    bool watch = false;
    std::string expect;  // the plan file, empty: none
};

// `tuning` is the command's TUNING, which --expect takes the place of.
void addApplyModes(CLI::App& apply, ApplyModes& modes, CLI::Option* tuning);

// What the change returns in a dry run, once the members are placed: the
// block update stops before its write, as it does for any failure.
BlockFailure stopBeforeWrite();
bool stoppedBeforeWrite(const BlockFailure& failure);

// Reads the block back after apply wrote `written` and stops (exit status
// 1) with every byte that differs, named by its field. With `verbose`
// (--verify) a block read back as written is said so too.
void verifyReadBack(HubKind hubKind, const stm401_ir_config& written,
                    std::optional<TuningLayout> layout, bool verbose, ToolIo& io);

// Runs `applyOnce` now and after every save of `tuningPath`, each followed
// by one reading of the analytics, until SIGINT or SIGTERM. A run that
// fails (a save that does not read, a refused value, a failed exchange) is
// reported and the hub keeps the set applied last.
void applyOnEverySave(const std::string& tuningPath, const std::function<void()>& applyOnce,
                      ToolIo& io);

}  // namespace ambrix_ir
