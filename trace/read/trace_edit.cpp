// Cut, merge and renumber. The reader checks every input line it reads and
// gives its text, which goes out unchanged but for the numbers an edit must
// change; renumber, which mends a trace the reader refuses, reads plain lines.
#include "trace/read/trace_edit.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "trace/read/trace_reader.h"

namespace trace {
namespace {

// The lines of a file, one at a time, with their 1-based numbers.
class LineStream {
public:
    explicit LineStream(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LineStream() {
        if (fd_ >= 0) close(fd_);
    }
    LineStream(const LineStream&) = delete;
    LineStream& operator=(const LineStream&) = delete;

    bool ok() const { return fd_ >= 0; }
    size_t number() const { return number_; }
    // The line next() gave last is the file's last and has no newline.
    bool torn() const { return torn_; }

    // The next line without its newline; false at the end.
    bool next(std::string& line) {
        line.clear();
        for (;;) {
            if (at_ == size_) {
                if (!fill()) {
                    torn_ = !line.empty();
                    return torn_ && (++number_, true);
                }
            }
            const char* start = buffer_ + at_;
            const void* end = memchr(start, '\n', size_ - at_);
            if (end != nullptr) {
                size_t length = static_cast<size_t>(static_cast<const char*>(end) - start);
                line.append(start, length);
                at_ += length + 1;
                ++number_;
                return true;
            }
            line.append(start, size_ - at_);
            at_ = size_;
        }
    }

private:
    bool fill() {
        ssize_t got;
        do {
            got = read(fd_, buffer_, sizeof(buffer_));
        } while (got < 0 && errno == EINTR);
        at_ = 0;
        size_ = got > 0 ? static_cast<size_t>(got) : 0;
        return size_ > 0;
    }

    int fd_;
    char buffer_[1 << 16];
    size_t at_ = 0;
    size_t size_ = 0;
    size_t number_ = 0;
    bool torn_ = false;
};

// The span of the number after `"key":` in a line, or npos.
std::pair<size_t, size_t> numberOf(const std::string& line, const char* key) {
    std::string quoted = std::string("\"") + key + "\"";
    size_t at = line.find(quoted);
    if (at == std::string::npos) return {std::string::npos, 0};
    at += quoted.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size() || line[at] != ':') return {std::string::npos, 0};
    ++at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == '-')) ++end;
    if (end == at) return {std::string::npos, 0};
    return {at, end - at};
}

bool setNumber(std::string& line, const char* key, const std::string& value) {
    std::pair<size_t, size_t> span = numberOf(line, key);
    if (span.first == std::string::npos) return false;
    line.replace(span.first, span.second, value);
    return true;
}

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

int refuse(std::ostream& err, const std::string& message) {
    err << message << '\n';
    return kExitBadInput;
}

// A reader over one file, its last event and that event's text.
struct Input {
    explicit Input(const std::string& file) : path(file), reader(file) {}
    bool advance() {
        if (!reader.next(event)) return false;
        text = reader.line();
        return true;
    }
    std::string path;
    TraceReader reader;
    TraceEvent event;
    std::string text;
};

bool startInput(Input& input, std::ostream& err) {
    if (!input.reader.start()) {
        err << input.reader.error() << '\n';
        return false;
    }
    return true;
}

// What the cuts of one recording share, and traces of other recordings do
// not: the process, where the header names it, and the moment and clock
// reading of its start.
std::string recordingOf(const TraceHeader& header) {
    return header.bootId + "/" + std::to_string(header.pid) + "/" + std::to_string(header.clockStartMicros) + "/" +
           header.startUtc;
}

// Each input's boot: its header's boot id, or for a trace that names none
// that of the first trace given (said, as a warning). Two boots' monotonic
// clocks are no one time base: refused unless they go side by side.
bool bootsOf(const std::vector<std::string>& paths, const std::vector<std::unique_ptr<Input>>& inputs,
             bool sideBySide, std::vector<std::string>& boots, std::ostream& err) {
    boots.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const TraceHeader& header = inputs[i]->reader.header();
        boots.push_back(header.bootId.empty() && i > 0 ? boots.front() : header.bootId);
        if (header.bootId.empty()) {
            err << paths[i] << ": names no boot (a version " << header.version
                << " trace, or a kernel without a boot id): taken to be of "
                << (i == 0 ? "the boot of the traces beside it" : "the boot of " + paths[0]) << '\n';
        }
    }
    for (size_t i = 1; i < inputs.size(); ++i) {
        if (sideBySide || boots[i].empty() || boots[0].empty() || boots[i] == boots[0]) continue;
        err << paths[i] << ": recorded in boot " << boots[i] << ", " << paths[0] << " in boot " << boots[0]
            << ": the monotonic clocks of two boots are no one time base; --side-by-side puts each boot's "
               "traces from the same zero\n";
        return false;
    }
    return true;
}

bool finishInput(const Input& input, std::ostream& err) {
    if (!input.reader.ok()) {
        err << input.reader.error() << '\n';
        return false;
    }
    if (!input.reader.warning().empty()) err << input.reader.warning() << '\n';
    return true;
}

// The header line with `change` made to it, in the writer's shape: keys in
// their order, no spaces, every byte outside printable ASCII escaped. A
// header before version 3 has no word for where a trace came from, and
// goes as it was.
std::string editedHeader(const TraceReader& reader, const std::function<void(nlohmann::ordered_json&)>& change) {
    const std::string& line = reader.headerLine();
    if (reader.header().version < 3) return line;
    nlohmann::ordered_json header = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!header.is_object()) return line;
    change(header);
    return header.dump(-1, ' ', true);
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A cut says the file and range it was cut from; a cut of a cut, the
// first file's and the range in it.
std::string cutHeader(const TraceReader& reader, const std::string& path, uint64_t from, uint64_t to) {
    return editedHeader(reader, [&](nlohmann::ordered_json& header) {
        const TraceOrigins& before = reader.header().origins;
        uint64_t first = before.cut ? before.cutFrom + from - 1 : from;
        uint64_t last = to == UINT64_MAX ? (before.cut ? before.cutTo : 0) : (before.cut ? before.cutFrom + to - 1 : to);
        nlohmann::ordered_json cut = {{"source", before.cut ? before.cutSource : baseName(path)}, {"from", first}};
        if (last != 0) cut["to"] = last;
        header["cut"] = cut;
    });
}

// A merge lists the traces it joined (an input that was a merge, the
// traces it joined), as many as the header has room for; the process and
// boot stay named only where every input shares them, and what was said
// of the first trace's own cut or renumbering goes.
std::string mergedHeader(const std::vector<std::unique_ptr<Input>>& inputs, size_t earliest) {
    std::vector<TraceOrigins::Input> joined;
    size_t traces = 0;
    bool oneProcess = true;
    bool oneBoot = true;
    const TraceHeader& lead = inputs[earliest]->reader.header();
    for (const auto& input : inputs) {
        const TraceHeader& header = input->reader.header();
        oneProcess = oneProcess && header.pid == lead.pid && header.origins.mergedTraces == 0;
        oneBoot = oneBoot && header.bootId == lead.bootId;
        if (header.origins.mergedTraces != 0) {
            traces += header.origins.mergedTraces;
            joined.insert(joined.end(), header.origins.merged.begin(), header.origins.merged.end());
        } else {
            ++traces;
            joined.push_back({header.pid, header.process, header.arch, header.startUtc, header.bootId});
        }
    }
    return editedHeader(inputs[earliest]->reader, [&](nlohmann::ordered_json& header) {
        header.erase("cut");
        header.erase("renumbered");
        if (!oneProcess) header.erase("pid");
        if (!oneBoot) header.erase("boot_id");
        header["merged"] = {{"traces", traces}, {"inputs", nlohmann::ordered_json::array()}};
        for (const TraceOrigins::Input& input : joined) {
            nlohmann::ordered_json item;
            if (input.pid != 0) item["pid"] = input.pid;
            item["process"] = input.process;
            item["arch"] = input.arch;
            item["start_utc"] = input.startUtc;
            if (!input.bootId.empty()) item["boot_id"] = input.bootId;
            header["merged"]["inputs"].push_back(item);
            if (header.dump(-1, ' ', true).size() >= kLongestLine) {
                header["merged"]["inputs"].erase(header["merged"]["inputs"].size() - 1);
                break;
            }
        }
    });
}

}  // namespace

int cutTrace(const std::string& path, uint64_t from, uint64_t to, std::ostream& out, std::ostream& err) {
    if (from == 0) return refuse(err, "--from: sequence numbers start at 1");
    if (to < from) {
        return refuse(err, "--to " + std::to_string(to) + " is before --from " + std::to_string(from));
    }
    Input input(path);
    if (!startInput(input, err)) return kExitBadInput;
    out << cutHeader(input.reader, path, from, to) << '\n';
    // The lines before the range are passed over unread, and none after it
    // is read: a line's number is its event's, as the reader keeps them.
    uint64_t seq = 0;
    uint64_t last = 0;
    while (last < to) {
        if (last + 1 < from) {
            if (!input.reader.skip()) break;
            ++last;
            continue;
        }
        if (!input.advance()) break;
        last = input.event.seq;
        setNumber(input.text, "seq", std::to_string(++seq));
        out << input.text << '\n';
    }
    if (!finishInput(input, err)) return kExitBadInput;
    if (from > last || (to != UINT64_MAX && to > last)) {
        uint64_t asked = from > last ? from : to;
        return refuse(err, path + ": " + (from > last ? "--from " : "--to ") + std::to_string(asked) + " is past the trace's last exchange, #" +
                               std::to_string(last));
    }
    return kExitOk;
}

int mergeTraces(const std::vector<std::string>& paths, bool sideBySide, std::ostream& out, std::ostream& err) {
    std::vector<std::unique_ptr<Input>> inputs;
    for (const std::string& path : paths) {
        inputs.push_back(std::make_unique<Input>(path));
        if (!startInput(*inputs.back(), err)) return kExitBadInput;
    }
    const TraceHeader& first = inputs.front()->reader.header();
    size_t earliest = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const TraceHeader& header = inputs[i]->reader.header();
        if (header.clock.empty()) {
            return refuse(err, paths[i] + ": its header names no clock (a version " +
                                   std::to_string(header.version) +
                                   " trace), so its times cannot be put beside another trace's");
        }
        if (header.clock != first.clock) {
            return refuse(err, paths[i] + ": its times count on " + header.clock + ", those of " + paths[0] +
                                   " on " + first.clock + "; traces on other clocks do not merge");
        }
        if (header.tables != first.tables) {
            char text[80];
            snprintf(text, sizeof(text), "tables %08x where %s has %08x", header.tables, paths[0].c_str(),
                     first.tables);
            return refuse(err, paths[i] + ": written from other tables (" + std::string(text) +
                                   "); traces of other tables do not merge");
        }
        if ((header.version >= 3) != (first.version >= 3)) {
            const std::string& older = header.version < 3 ? paths[i] : paths[0];
            return refuse(err, older + ": its lines name no process (a version " +
                                   std::to_string(std::min(header.version, first.version)) +
                                   " trace), so they cannot be put beside the lines of a version 3 trace");
        }
        if (header.clockStartMicros < inputs[earliest]->reader.header().clockStartMicros) earliest = i;
    }
    std::vector<std::string> boots;
    if (!bootsOf(paths, inputs, sideBySide, boots, err)) return kExitBadInput;
    // Each trace's start from the zero of its boot: the start of the
    // boot's earliest trace.
    std::vector<uint64_t> offset(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        uint64_t zero = inputs[i]->reader.header().clockStartMicros;
        for (size_t j = 0; j < inputs.size(); ++j) {
            if (boots[j] == boots[i]) zero = std::min(zero, inputs[j]->reader.header().clockStartMicros);
        }
        offset[i] = inputs[i]->reader.header().clockStartMicros - zero;
    }
    out << mergedHeader(inputs, earliest) << '\n';

    // The inputs of one recording (cuts of it) are one owner: a thread of
    // theirs stays one thread.
    std::vector<size_t> recording(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        recording[i] = i;
        for (size_t j = 0; j < i; ++j) {
            if (recordingOf(inputs[j]->reader.header()) == recordingOf(inputs[i]->reader.header())) {
                recording[i] = recording[j];
                break;
            }
        }
    }
    std::vector<bool> live(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) live[i] = inputs[i]->advance();
    // A thread is its process's (0 where a line names none) and its number:
    // threads of two processes never clash.
    using Thread = std::pair<long, long>;
    std::map<Thread, size_t> threadOwner;               // a thread and the recording that has it
    std::map<std::pair<size_t, Thread>, long> renamed;  // a recording's thread given another number
    long spareThread = 1 << 30;
    uint64_t seq = 0;
    for (;;) {
        size_t next = inputs.size();
        uint64_t nextTime = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (!live[i]) continue;
            uint64_t time = offset[i] + inputs[i]->event.micros;
            if (next == inputs.size() || time < nextTime) {
                next = i;
                nextTime = time;
            }
        }
        if (next == inputs.size()) break;
        Input& input = *inputs[next];
        size_t owner = recording[next];
        long process = input.event.process;
        long thread = input.event.thread;
        auto known = threadOwner.emplace(Thread{process, thread}, owner).first;
        if (known->second != owner) {
            auto given = renamed.emplace(std::make_pair(owner, Thread{process, thread}), 0).first;
            if (given->second == 0) {
                while (threadOwner.count(Thread{process, spareThread}) != 0) ++spareThread;
                given->second = spareThread;
                threadOwner.emplace(Thread{process, spareThread}, owner);
            }
            thread = given->second;
        }
        setNumber(input.text, "seq", std::to_string(++seq));
        setNumber(input.text, "t_us", std::to_string(nextTime));
        setNumber(input.text, "tid", std::to_string(thread));
        out << input.text << '\n';
        live[next] = input.advance();
    }
    for (const auto& input : inputs) {
        if (!finishInput(*input, err)) return kExitBadInput;
    }
    return kExitOk;
}

int renumberTrace(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string header;
    {
        // The header as the reader takes it; the events are checked once written.
        TraceReader reader(path);
        if (!reader.start()) return refuse(err, reader.error());
        header = editedHeader(reader, [](nlohmann::ordered_json& line) { line["renumbered"] = true; });
    }
    LineStream lines(path);
    std::string line;
    if (!lines.ok() || !lines.next(line)) return refuse(err, path + ": cannot be read");
    out << header << '\n';
    uint64_t seq = 0;
    // Time that goes back in the order kept: said, the first place and how often.
    uint64_t lastTime = 0;
    size_t backwards = 0;
    std::string firstBack;
    while (lines.next(line)) {
        if (isBlank(line)) continue;
        if (lines.torn()) {
            err << path << ": line " << lines.number() << ": truncated: the last line has no end; read up to line "
                << lines.number() - 1 << '\n';
            break;
        }
        std::pair<size_t, size_t> time = numberOf(line, "t_us");
        if (time.first != std::string::npos && line[time.first] != '-') {
            uint64_t micros = std::strtoull(line.c_str() + time.first, nullptr, 10);
            if (seq > 0 && micros < lastTime && backwards++ == 0) {
                firstBack = "line " + std::to_string(lines.number()) + " starts at " + std::to_string(micros) +
                            " us, before the " + std::to_string(lastTime) + " us of the line before it";
            }
            lastTime = micros;
        }
        if (!setNumber(line, "seq", std::to_string(seq + 1))) {
            return refuse(err, path + ": line " + std::to_string(lines.number()) + ": no \"seq\" number");
        }
        ++seq;
        out << line << '\n';
    }
    if (backwards != 0) {
        err << path << ": time goes back " << backwards << (backwards == 1 ? " time" : " times")
            << " in the order kept (the file's): " << firstBack << '\n';
    }
    return kExitOk;
}

std::string checkEdited(const std::string& path) {
    TraceReader reader(path);
    if (reader.start()) {
        TraceEvent event;
        while (reader.next(event)) {
        }
    }
    return reader.ok() ? std::string() : reader.error();
}

}  // namespace trace
