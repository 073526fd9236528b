/*
 * Holds a session's files in memory, works out each one's kind from its content, and keeps the
 * uploaded and written ones within a byte limit. Data enters through add, which finds a free name,
 * or put, which replaces; both check the name before locking. One mutex guards the map, the limit
 * and the running total, and public methods lock it themselves, so code holding it must not call
 * them. The total must always equal the sizes of the counted entries, so whatever adds, replaces
 * or removes one adjusts it under the same lock.
 */
#include "serve/session_files.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "files/block_file.h"
#include "errors.h"
#include "files/limits_file.h"
#include "files/tuning_file.h"
#include "serve/api_error.h"
#include "serve/mapped_file.h"
#include "serve/shown_input.h"
#include "trace/read/trace_reader.h"

namespace ambrix_ir::serve {

namespace {

// "a.bin" and 2: "a-2.bin"; the stem is cut so that the name stays plain.
std::string suffixed(const std::string& name, int number) {
    size_t dot = name.rfind('.');
    // A name without a dot is all stem: "trace" becomes "trace-2".
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    std::string suffix = "-" + std::to_string(number), extension = name.substr(dot);
    std::string stem = name.substr(0, dot);
    // A 100-byte name ending in ".bin" with number 2 leaves 100 - 2 - 4 = 94 bytes of stem, so the
    // result is 100 bytes again. Capping the extension at half the limit keeps this subtraction
    // from wrapping.
    size_t room = kLongestName - suffix.size() - std::min(extension.size(), kLongestName / 2);
    return stem.substr(0, room) + suffix + extension.substr(0, kLongestName / 2);
}

}  // namespace

const char* kindName(FileKind kind) {
    switch (kind) {
        case FileKind::Block: return "block";
        case FileKind::Tuning: return "tuning";
        case FileKind::Limits: return "limits";
        case FileKind::Trace: return "trace";
        case FileKind::Other: return "other";
    }
    // Reached only by a value outside the enum; with no default above, a compiler can warn about a
    // new kind left without a name.
    return "other";
}

bool isTraceText(const std::string& data) {
    trace::TraceReader reader(data.data(), data.size());
    return reader.start();
}

FileKind sniffKind(const std::string& data) {
    // Tried first, so that a large trace is never handed to the JSON parser.
    if (isTraceText(data)) return FileKind::Trace;
    // The false turns exceptions off: text that is not JSON gives a discarded value, which is no
    // object and falls through to the block parser.
    nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_object()) {
        auto format = json.find(kFormatKey);
        if (format != json.end() && *format == kTuningFormatName) return FileKind::Tuning;
        if (format != json.end() && *format == kLimitsFormatName) return FileKind::Limits;
        // A JSON object of another format is not tried as a block.
        return FileKind::Other;
    }
    try {
        // The result is dropped; only whether it throws matters.
        parseBlockFile(data);
        return FileKind::Block;
    } catch (const BlockFileError&) {
        return FileKind::Other;
    }
}

std::optional<std::string> nameFault(const std::string& name) {
    if (name.empty()) return "a file needs a name";
    if (name.size() > kLongestName) {
        return "longer than the " + std::to_string(kLongestName) + " bytes a name may have";
    }
    if (name.front() == '.' || name.front() == '-') {
        return std::string("a name may not start with '") + name.front() + "'";
    }
    for (char c : name) {
        if (c == '/') return "a name may not hold '/': session files are not in folders";
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
        // negative and taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a name may not hold a control character";
    }
    return std::nullopt;
}

// Takes no lock: callers hold mutex_, since the entry is a reference into files_.
FileInfo SessionFiles::about(const std::string& name, const Entry& entry) {
    return {name, entry.data->size(), entry.kind};
}

void SessionFiles::limitTo(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes;
}

uint64_t SessionFiles::limit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

uint64_t SessionFiles::room() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The total can be above the limit after limitTo lowers it, and the unsigned difference would
    // then wrap to a huge number.
    return counted_ >= limit_ ? 0 : limit_ - counted_;
}

std::string SessionFiles::fullMessage(const std::string& name, std::optional<uint64_t> size) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Worked out here rather than by room(), which would lock the same non-recursive mutex again.
    uint64_t room = counted_ >= limit_ ? 0 : limit_ - counted_;
    return shownInput(name) + ": " + (size ? std::to_string(*size) + " bytes, more" : std::string("more")) +
           " than the " + std::to_string(room) + " bytes the session has room for: its files hold " +
           std::to_string(counted_) + " of the " + std::to_string(limit_) +
           " it may hold (serve --max-session); delete some first";
}

uint64_t SessionFiles::countedAfter(const std::string& name, uint64_t size) const {
    auto found = files_.find(name);
    // Replacing a counted 30-byte file with 50 bytes at a total of 100 gives 120. A file that is
    // new or was not counted gives nothing back.
    uint64_t replaced = found != files_.end() && found->second.counted ? found->second.data->size() : 0;
    return counted_ - replaced + size;
}

FileInfo SessionFiles::add(const std::string& wanted, std::string data, FileKind kind) {
    return add(wanted, heldBytes(std::move(data)), kind, true);
}

FileInfo SessionFiles::add(const std::string& wanted, FileBytes data, FileKind kind) {
    return add(wanted, std::move(data), kind, false);
}

FileInfo SessionFiles::add(const std::string& wanted, FileBytes data, FileKind kind, bool counted) {
    checkName(wanted);
    std::unique_lock<std::mutex> lock(mutex_);
    if (counted && counted_ + data->size() > limit_) {
        // fullMessage takes the mutex itself, so holding it here would deadlock.
        lock.unlock();
        throw ApiError{413, fullMessage(wanted, data->size())};
    }
    std::string name = wanted;
    // Suffixes are always made from the wanted name, giving "a-2.bin" then "a-3.bin", not
    // "a-2-3.bin". The lock is held from this search to the insertion, so two adds cannot settle
    // on one name.
    for (int number = 2; files_.count(name) != 0; ++number) name = suffixed(wanted, number);
    Entry& entry = files_[name];
    entry = {std::move(data), kind, counted};
    if (counted) counted_ += entry.data->size();
    return about(name, entry);
}

std::vector<FileInfo> SessionFiles::list() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FileInfo> infos;
    for (const auto& [name, entry] : files_) infos.push_back(about(name, entry));
    return infos;
}

std::optional<FileInfo> SessionFiles::info(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(name);
    if (found == files_.end()) return std::nullopt;
    return about(found->first, found->second);
}

bool SessionFiles::remove(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(name);
    if (found == files_.end()) return false;
    // Before the erase, which invalidates found.
    if (found->second.counted) counted_ -= found->second.data->size();
    files_.erase(found);
    return true;
}

FileBytes SessionFiles::find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    // A missing file gives nullptr, but one that was cut throws, so callers do not take shortened
    // contents for the whole file.
    if (wasCut(found->second.data)) throw badInput(cutMessage(name));
    return found->second.data;
}

void SessionFiles::checkName(const std::string& name) const {
    if (std::optional<std::string> fault = nameFault(name)) {
        throw badInput(shownInput(name) + ": not a session file's name: " + *fault);
    }
}

void SessionFiles::put(const std::string& name, std::string data) {
    checkName(name);
    // Done before locking, so that parsing does not hold up other requests. The kind follows the
    // new content and may differ from that of the file replaced.
    FileKind kind = sniffKind(data);
    std::unique_lock<std::mutex> lock(mutex_);
    // Must run before the entry is overwritten, as it reads the old size. In a full session,
    // replacing a counted file with one no larger still passes.
    uint64_t after = countedAfter(name, data.size());
    if (after > limit_) {
        lock.unlock();
        throw badInput(fullMessage(name, data.size()));
    }
    counted_ = after;
    files_[name] = {heldBytes(std::move(data)), kind, true};
}

}  // namespace ambrix_ir::serve
