/*
 * Turns a path, or a block already in hand, into a MemberValues: an optional value for each header
 * field and tuning value, whatever form the input has. loadMemberValues tries the forms in a fixed
 * order: a FILE#SEQ reference, then a tuning file if the text starts with '{', then a block file.
 * Blocks end in fromBlock, which reads fields out of the bytes by layout; tuning files end in
 * fromTuning, which copies only what the file gives.
 */
#include "files/member_values.h"

#include <sys/stat.h>

#include "files/block_file.h"
#include "errors.h"
#include "names.h"
#include "files/trace_blocks.h"

namespace ambrix_ir {

namespace {

void fromBlock(const LoadedBlock& loaded, const LayoutOptions& options, MemberValues& values) {
    values.label = loaded.label;
    values.version = loaded.block.config_version;
    values.layout = blockLayout(loaded, options);
    const uint8_t* bytes = blockBytes(&loaded.block);
    values.content.assign(reinterpret_cast<const char*>(bytes), kIrConfigSize);
    for (size_t h = 0; h < kHeaderFieldCount; ++h) {
        values.header[h] = littleEndianValue(bytes + kHeaderFields[h].offset, kHeaderFields[h].width);
    }
    // Header offsets come from one table whatever the layout, so the header is filled even for an
    // unknown version. Tuning values need a layout and stay nullopt without one.
    if (!values.layout) return;
    const TuningOffsets& offsets = layoutOffsets(*values.layout);
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        values.values[i] = littleEndianValue(bytes + offsets.offset[i], valueWidth(i));
    }
}

void fromTuning(const TuningFile& file, const std::string& name, MemberValues& values) {
    values.isTuning = true;
    values.label = name + ": tuning file";
    values.version = file.tuningVersion;
    values.tuning = file;
    for (size_t h = 0; h < kHeaderFieldCount; ++h) {
        if (file.header[h]) values.header[h] = file.header[h];
        // The version field takes tuningVersion even over a header entry the file gives, so header
        // and version cannot disagree.
        if (isVersionField(h)) values.header[h] = static_cast<uint32_t>(file.tuningVersion);
    }
    for (size_t i = 0; i < kTuningValueCount; ++i) {
        if (file.values[i]) values.values[i] = *file.values[i];
    }
}

}  // namespace

MemberValues loadMemberValues(const std::string& path, const LayoutOptions& options, ToolIo& io) {
    MemberValues values;
    values.name = displayName(path);
    struct stat status;
    // Only a path that stat fails on is tried as FILE#SEQ, so an existing file with '#' in its
    // name is opened as itself.
    if (path != "-" && stat(path.c_str(), &status) != 0) values.trace = traceReference(path);
    if (values.trace) {
        fromBlock(loadBlock(path, io), options, values);
        return values;
    }
    std::string text = readInput(path, io);
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text[first] == '{') {
        try {
            fromTuning(parseTuningFile(text), values.name, values);
            values.content = text;
            return values;
        } catch (const TuningFileError& error) {
            // 255 bytes are a raw block, whatever byte 0 is.
            if (text.size() != kIrConfigSize) throw badInput(values.name + ": " + error.what());
        }
    }
    try {
        BlockFile file = parseBlockFile(text);
        LoadedBlock loaded{file.block, values.name,
                           values.name + ": " + formatName(file.format), file.hub, file.layout};
        fromBlock(loaded, options, values);
    } catch (const BlockFileError& error) {
        throw badInput(values.name + ": " + error.what());
    }
    return values;
}

MemberValues blockMemberValues(const LoadedBlock& loaded, const LayoutOptions& options) {
    MemberValues values;
    values.name = loaded.name;
    fromBlock(loaded, options, values);
    return values;
}

}  // namespace ambrix_ir
