/*
 * Reads the whole block, checks its version on request, lets a callback edit it and writes it
 * back, returning at the first failure.
 */
#include "core/irconfig/block_update.h"

BlockFailure updateBlock(HubKind hubKind, int requiredVersion, BlockChange change, void* context) {
    stm401_ir_config config;
    int error = readBlock(hubKind, &config);
    if (error != 0) {
        return {BlockFailure::Device, error, 0, nullptr};
    }
    if (requiredVersion != kAnyVersion) {
        int version = config.config_version;
        // Only 6 and 7 are known: a block of version 5 ends here as UnknownVersion, even when 5
        // was required.
        if (!isKnownVersion(version)) {
            return {BlockFailure::UnknownVersion, version, 0, nullptr};
        }
        if (version != requiredVersion) {
            return {BlockFailure::OtherTuningVersion, version, requiredVersion, nullptr};
        }
    }
    BlockFailure failure = change(&config, context);
    if (failure.kind != BlockFailure::None) {
        return failure;
    }
    error = writeBlock(hubKind, &config);
    return error != 0 ? BlockFailure{BlockFailure::Device, error, 0, nullptr} : kNoFailure;
}
