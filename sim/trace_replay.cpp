/*
 * Answers existence tests, opens and requests from a recorded trace, or starts the hub from the
 * state that trace shows. The first call that needs the trace loads it once, as the
 * AMBRIX_SIM_REPLAY variables say; a bad setting or file ends the process. In strict and keyed
 * mode the replay functions pass a Call to replayed, which picks an event under the replay's lock
 * and sleeps outside it when a hold is due. In seed mode they decline, and seedFromReplayLocked
 * fills the nodes and registers instead. Divergences are counted, written to stderr and kept for
 * the C functions at the end.
 */
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/exit_status.h"
#include "core/hub/request_buffer.h"
#include "hub_lock.h"
#include "register_store.h"
#include "simulated_hub.h"
#include "trace/read/members.h"
#include "trace/read/trace_reader.h"
#include "trace/write/trace_format.h"
#include "trace_hooks.h"

namespace ambrix_sim {
namespace {

// The errno of a request the trace did not expect: the reply it would
// need was never recorded.
constexpr int kDivergenceError = EPROTO;

// Strict expects the calls in their recorded order. Keyed matches them by content, so they may
// come in another order. Seed takes only a starting state from the trace and lets the hub answer.
enum class Mode { Strict, Keyed, Seed };
// How long a replayed call holds its caller: not at all, or as long as it
// took when recorded. A line's own "hold_us" wins over either.
enum class Pace { Instant, Recorded };

// What keyed replay answers by: the node, the request and the bytes handed
// in. The bytes are the event's own or the caller's, not a copy.
struct Key {
    trace::Op op;
    int node;
    uint32_t what;  // the access mode, the open flags, or the request code
    const uint8_t* in;
    size_t length;
};

// Mixes one byte at a time, xor then multiply, as FNV-1a does. Op and node go in by their low
// byte, what as four bytes with the low one first. KeyEqual tells colliding keys apart, so a
// collision costs time and not a wrong answer.
struct KeyHash {
    size_t operator()(const Key& key) const {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t byte) { h = (h ^ (byte & 0xff)) * 1099511628211ull; };
        mix(static_cast<uint64_t>(key.op));
        mix(static_cast<uint64_t>(key.node));
        for (int i = 0; i < 4; ++i) mix(key.what >> (8 * i));
        for (size_t i = 0; i < key.length; ++i) mix(key.in[i]);
        return static_cast<size_t>(h);
    }
};

struct KeyEqual {
    bool operator()(const Key& a, const Key& b) const {
        return a.op == b.op && a.node == b.node && a.what == b.what && a.length == b.length &&
               (a.length == 0 || memcmp(a.in, b.in, a.length) == 0);
    }
};

// The events of one key in trace order, and the first not yet served.
struct KeyedEvents {
    std::vector<size_t> events;
    size_t next = 0;
};

struct Replay {
    std::string path;
    Mode mode;
    Pace pace = Pace::Instant;
    trace::Trace trace;
    // Marks the events taken from the trace, including those a strict call took and did not match;
    // reportReplay counts the rest as not asked for.
    std::vector<bool> used;
    std::unordered_map<Key, KeyedEvents, KeyHash, KeyEqual> keyed;
    size_t next = 0;  // strict: the event due
    int served = 0;
    int asked = 0;
    int divergences = 0;
    std::string lastReport;
    // Guards used, the next positions, the counts and lastReport. Path, mode, pace and the events
    // do not change after loading, so they are read without it, and a pointer to an event stays
    // valid after unlocking.
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
};

// Made at the first node event, never freed: the answers must outlive
// every thread. A process that touches no node (a shell that only starts
// the program, a timer around it) never reads the trace.
Replay* gReplay;
pthread_once_t gLoadOnce = PTHREAD_ONCE_INIT;

// What a stand-in was asked.
struct Call {
    trace::Op op;
    int node;
    // Of mode, flags and code only the one that goes with op is set; the others are 0.
    int mode;
    int flags;
    uint32_t code;
    const uint8_t* in;  // the caller's buffer, as long as the tables say
    size_t length;
};

// The text goes out by write, not stdio, because _exit flushes no stdio buffers. _exit also runs
// no destructors, so reportReplay adds nothing after this.
[[noreturn]] void refuse(const std::string& why) {
    std::string text = "libambrix_sim: " + why + "; the simulated hub does not start\n";
    ssize_t ignored = write(2, text.data(), text.size());
    (void)ignored;
    _exit(kExitBadInput);
}

// This overload and the one for Call have to fill the key the same way, or keyed replay would not
// find the recorded events.
Key keyOf(const trace::TraceEvent& event) {
    uint32_t what = event.op == trace::Op::Access ? static_cast<uint32_t>(event.mode)
                    : event.op == trace::Op::Open ? static_cast<uint32_t>(event.flags)
                                                  : event.code;
    return Key{event.op, static_cast<int>(event.node), what, event.in.data(), event.in.size()};
}

Key keyOf(const Call& call) {
    uint32_t what = call.op == trace::Op::Access ? static_cast<uint32_t>(call.mode)
                    : call.op == trace::Op::Open ? static_cast<uint32_t>(call.flags)
                                                 : call.code;
    return Key{call.op, call.node, what, call.in, call.length};
}

// A trace of several processes (a merge) is served one process at a time:
// the one AMBRIX_SIM_REPLAY_PID names, its events alone, in their order.
// Without it, such a trace is refused with the processes it holds, never
// served mixed.
void keepOneProcess(trace::Trace& trace) {
    std::vector<long> processes;
    for (const trace::TraceEvent& event : trace.events) {
        // An event with process 0 names no process and is not listed. Without a choice such events
        // stay in the trace; once a process is chosen they are dropped with those of the others.
        if (event.process != 0 && std::find(processes.begin(), processes.end(), event.process) == processes.end()) {
            processes.push_back(event.process);
        }
    }
    std::sort(processes.begin(), processes.end());
    std::string held;
    for (long process : processes) held += (held.empty() ? "" : ", ") + std::to_string(process);
    const char* chosen = getenv("AMBRIX_SIM_REPLAY_PID");
    if (chosen == nullptr || chosen[0] == '\0') {
        if (processes.size() > 1) {
            refuse("the trace holds the exchanges of processes " + held +
                   "; AMBRIX_SIM_REPLAY_PID=N serves those of one");
        }
        return;
    }
    char* end = nullptr;
    // strtol reports overflow through errno, so it is cleared first. The tests below also refuse
    // "abc" (nothing read), "12x" (text left over) and numbers below 1.
    errno = 0;
    long process = strtol(chosen, &end, 10);
    if (errno != 0 || end == chosen || *end != '\0' || process < 1) {
        refuse(std::string("AMBRIX_SIM_REPLAY_PID=") + chosen + " is not a process id");
    }
    if (std::find(processes.begin(), processes.end(), process) == processes.end()) {
        refuse("AMBRIX_SIM_REPLAY_PID=" + std::to_string(process) + ": the trace holds no exchange of that process (" +
               (held.empty() ? std::string("its lines name none") : "it holds " + held) + ")");
    }
    // remove_if keeps the remaining events in their order, which strict replay and the lists of
    // keyed replay depend on.
    trace.events.erase(std::remove_if(trace.events.begin(), trace.events.end(),
                                      [&](const trace::TraceEvent& event) { return event.process != process; }),
                       trace.events.end());
}

void loadReplay() {
    const char* path = getenv("AMBRIX_SIM_REPLAY");
    if (path == nullptr || path[0] == '\0') return;
    const char* modeName = getenv("AMBRIX_SIM_REPLAY_MODE");
    Mode mode = Mode::Strict;
    // An empty value counts as unset and means strict. An unknown name ends the process and does
    // not fall back to the default, so a typing error cannot change the mode unnoticed.
    if (modeName != nullptr && modeName[0] != '\0') {
        if (strcmp(modeName, "keyed") == 0) mode = Mode::Keyed;
        else if (strcmp(modeName, "seed") == 0) mode = Mode::Seed;
        else if (strcmp(modeName, "strict") != 0) {
            refuse(std::string("AMBRIX_SIM_REPLAY_MODE=") + modeName + " is none of strict, keyed, seed");
        }
    }
    const char* paceName = getenv("AMBRIX_SIM_REPLAY_PACE");
    Pace pace = Pace::Instant;
    if (paceName != nullptr && paceName[0] != '\0') {
        if (strcmp(paceName, "recorded") == 0) pace = Pace::Recorded;
        else if (strcmp(paceName, "instant") != 0) {
            refuse(std::string("AMBRIX_SIM_REPLAY_PACE=") + paceName + " is none of instant, recorded");
        }
    }
    Replay* replay = nullptr;
    {
        trace::ReadResult read = trace::readTraceFile(path);
        if (!read.ok) refuse("cannot replay " + read.error);
        if (!read.warning.empty()) {
            std::string text = "libambrix_sim: replay of " + read.warning + "\n";
            ssize_t ignored = write(2, text.data(), text.size());
            (void)ignored;
        }
        // Has to come before used is sized and keyed is built: both go by an event's index, and
        // the erase shifts the indexes.
        keepOneProcess(read.trace);
        replay = new Replay;
        replay->path = path;
        replay->mode = mode;
        replay->pace = pace;
        replay->trace = std::move(read.trace);
        replay->used.assign(replay->trace.events.size(), false);
        if (mode == Mode::Keyed) {
            const std::vector<trace::TraceEvent>& events = replay->trace.events;
            replay->keyed.reserve(events.size());
            // The keys point into the events' own bytes, so they are made once the trace has its
            // final place in *replay. Events with equal keys share one entry: if events 2 and 7
            // are alike, its list is {2, 7} and 2 is served first.
            for (size_t i = 0; i < events.size(); ++i) replay->keyed[keyOf(events[i])].events.push_back(i);
        }
    }
    // Set last, so gReplay stays null until the replay is complete, and for good when no trace is
    // named.
    gReplay = replay;
}

// The replay, read at the first call that needs it.
Replay* loadedReplay() {
    pthread_once(&gLoadOnce, loadReplay);
    return gReplay;
}

// Said when the process ends, so that a run shows how its replay went; a
// process that asked the hub nothing has nothing to say.
__attribute__((destructor)) void reportReplay() {
    // Reads gReplay directly, since loadedReplay would load the trace at exit in a process that
    // never touched a node.
    Replay* replay = gReplay;
    if (replay == nullptr || replay->mode == Mode::Seed) return;
    pthread_mutex_lock(&replay->lock);
    size_t left = 0;
    for (bool used : replay->used) left += used ? 0 : 1;
    bool asked = replay->asked > 0;
    // In strict mode the events served and those not asked for need not add up to the total: a
    // mismatched event counts in neither.
    std::string text = "libambrix_sim: replay of " + replay->path + ": " + std::to_string(replay->served) + " of " +
                       std::to_string(replay->trace.events.size()) + " events served, " +
                       std::to_string(replay->divergences) + " divergences, " + std::to_string(left) +
                       " not asked for\n";
    pthread_mutex_unlock(&replay->lock);
    if (!asked) return;
    ssize_t ignored = write(2, text.data(), text.size());
    (void)ignored;
}

std::string hex8(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string describe(trace::Op op, int node, uint32_t code) {
    std::string text = std::string(trace::opName(op)) + " " + nodePath(static_cast<HubNode>(node));
    if (op == trace::Op::Ioctl) {
        text += std::string(" ") + trace::requestName(static_cast<HubNode>(node), code) + " " + hex8(code);
    }
    return text;
}

std::string flagsText(int flags) {
    char text[128];
    trace::formatOpenFlags(flags, text, sizeof text);
    return text;
}

bool sameCall(const trace::TraceEvent& event, const Call& call) {
    if (event.op != call.op || static_cast<int>(event.node) != call.node) return false;
    switch (call.op) {
        case trace::Op::Access: return event.mode == call.mode;
        case trace::Op::Open: return event.flags == call.flags;
        case trace::Op::Ioctl:
            return event.code == call.code && event.in.size() == call.length &&
                   (call.length == 0 || memcmp(event.in.data(), call.in, call.length) == 0);
    }
    return false;
}

// What differs between the recorded event and the call.
std::string mismatch(const trace::TraceEvent& event, const Call& call) {
    // When the operation, node or request code differs, both calls are described whole. The
    // branches below can therefore rely on these being equal and compare only the mode, the flags
    // or the bytes.
    if (event.op != call.op || static_cast<int>(event.node) != call.node || (event.op == trace::Op::Ioctl && event.code != call.code)) {
        return "expected " + describe(event.op, static_cast<int>(event.node), event.code) + ", saw " +
               describe(call.op, call.node, call.code);
    }
    std::string what = describe(call.op, call.node, call.code);
    if (call.op == trace::Op::Access) {
        char expected[128], seen[128];
        trace::formatAccessMode(event.mode, expected, sizeof expected);
        trace::formatAccessMode(call.mode, seen, sizeof seen);
        return what + ": expected mode " + expected + ", saw " + seen;
    }
    if (call.op == trace::Op::Open) {
        return what + ": expected flags " + flagsText(event.flags) + ", saw " + flagsText(call.flags);
    }
    size_t n = 0;
    while (n < event.in.size() && n < call.length && event.in[n] == call.in[n]) ++n;
    // One buffer is the beginning of the other, so there is no differing byte to name and the
    // lengths are reported. With 4 bytes recorded and the first 2 of them handed in, the text ends
    // "expected 4 bytes handed in, saw 2".
    if (n >= event.in.size() || n >= call.length) {
        return what + ": expected " + std::to_string(event.in.size()) + " bytes handed in, saw " +
               std::to_string(call.length);
    }
    char bytes[128];
    snprintf(bytes, sizeof bytes, "first differing byte %zu (expected 0x%02x, saw 0x%02x)", n, event.in[n], call.in[n]);
    std::string member = trace::bufferMember(event.node, event.code, event.in, event.in, n);
    return what + ": " + bytes + (member.empty() ? "" : ", in " + member);
}

// The caller holds the replay's lock, which keeps the count, lastReport and the order of the
// messages in step.
void diverge(Replay& replay, const std::string& report) {
    ++replay.divergences;
    replay.lastReport = report;
    std::string text = "libambrix_sim: replay divergence " + std::to_string(replay.divergences) + " " + report + "\n";
    ssize_t ignored = write(2, text.data(), text.size());
    (void)ignored;
}

// The recorded event that answers `call`, or nullptr after a divergence.
const trace::TraceEvent* answer(Replay& replay, const Call& call) {
    const std::vector<trace::TraceEvent>& events = replay.trace.events;
    if (replay.mode == Mode::Strict) {
        if (replay.next >= events.size()) {
            diverge(replay, "after the last recorded event: expected nothing, saw " + describe(call.op, call.node, call.code));
            return nullptr;
        }
        const trace::TraceEvent& event = events[replay.next];
        // The event is used up whether it matches or not. A wrong call in place of a recorded one
        // costs one divergence, and the next call is in step again. An extra call shifts the rest:
        // with A, B, C recorded and A, X, B, C asked, X meets B, B meets C, and C comes after the
        // end, three divergences.
        replay.used[replay.next] = true;
        ++replay.next;
        if (!sameCall(event, call)) {
            diverge(replay, "at exchange #" + std::to_string(event.seq) + " (line " + std::to_string(event.line) +
                            "): " + mismatch(event, call));
            return nullptr;
        }
        ++replay.served;
        return &event;
    }
    // Keyed: the first unused event with this node, request and bytes.
    auto found = replay.keyed.find(keyOf(call));
    // An event answers once: a key recorded twice serves two calls, and a third diverges although
    // the key is still in the map.
    if (found != replay.keyed.end() && found->second.next < found->second.events.size()) {
        size_t i = found->second.events[found->second.next++];
        replay.used[i] = true;
        ++replay.served;
        return &events[i];
    }
    diverge(replay, "keyed: no unused recorded event for " + describe(call.op, call.node, call.code));
    return nullptr;
}

// Holds the caller as the pace or the line says, outside the replay's
// lock: other threads go on meanwhile.
void hold(const Replay& replay, const trace::TraceEvent* event) {
    if (event == nullptr) return;
    // A hold given on the line wins even when it is 0, so it can also take away a recorded delay.
    uint64_t micros = event->hasHold ? event->holdMicros : replay.pace == Pace::Recorded ? event->durMicros : 0;
    if (micros == 0) return;
    SignalsFlow flow;
    // Splits the microseconds for nanosleep: 1500000 become 1 second and 500000000 nanoseconds.
    timespec left{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000L};
    // nanosleep puts the time still to go into left, so after a signal the loop sleeps only the
    // remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Answers a call from the trace: the recorded event, or the divergence error.
bool replayed(const Call& call, const trace::TraceEvent** event) {
    Replay* replay = loadedReplay();
    if (replay == nullptr || replay->mode == Mode::Seed) return false;
    // The event is chosen and marked used in one locked step, so two threads cannot be given the
    // same one.
    pthread_mutex_lock(&replay->lock);
    ++replay->asked;
    *event = answer(*replay, call);
    pthread_mutex_unlock(&replay->lock);
    // nanosleep may change errno, so the value from before the hold is put back.
    int saved = errno;
    hold(*replay, *event);
    errno = saved;
    return true;
}

}  // namespace

bool replayExistence(int node, int mode, int* error) {
    const trace::TraceEvent* event = nullptr;
    if (!replayed(Call{trace::Op::Access, node, mode, 0, 0, nullptr, 0}, &event)) return false;
    *error = event == nullptr ? kDivergenceError : event->result == 0 ? 0 : event->error;
    return true;
}

// A recorded descriptor number counts only as success and is not handed on, since it belonged to
// the process that was recorded.
bool replayOpen(int node, int flags, int* error) {
    const trace::TraceEvent* event = nullptr;
    if (!replayed(Call{trace::Op::Open, node, 0, flags, 0, nullptr, 0}, &event)) return false;
    *error = event == nullptr ? kDivergenceError : event->result >= 0 ? 0 : event->error;
    return true;
}

bool replayRequest(int node, uint32_t code, void* arg, Outcome* outcome) {
    const uint8_t* bytes = static_cast<const uint8_t*>(arg);
    size_t length = requestBufferLength(static_cast<HubNode>(node), code, bytes);
    Call call{trace::Op::Ioctl, node, 0, 0, code, bytes, length};
    const trace::TraceEvent* event = nullptr;
    if (!replayed(call, &event)) return false;
    if (event == nullptr) {
        *outcome = Outcome{-1, kDivergenceError, 0};
        return true;
    }
    // The call's key pointed at this same buffer, so it may be overwritten only now that the
    // matching is done.
    if (length > 0) memcpy(arg, event->out.data(), length);
    *outcome = Outcome{event->result, event->result == -1 ? event->error : 0, 0};
    return true;
}

void seedFromReplayLocked() {
    // Whoever sets the hub up first (an exchange, a reset, the start of a
    // recording) starts it from the recorded state.
    Replay* replay = loadedReplay();
    if (replay == nullptr || replay->mode != Mode::Seed) return;
    bool seenBlock[kHubNodeCount] = {};
    bool seenVersion[kHubNodeCount] = {};
    bool seenRegister[kRegisterSlotCount] = {};
    for (int n = 0; n < kHubNodeCount; ++n) {
        // Bit n stands for node n: a presentNodes of 5 (binary 101) makes nodes 0 and 2 present
        // and node 1 absent.
        nodeLocked(n).present = (replay->trace.header.presentNodes & (1u << n)) != 0;
    }
    // For each block, version and register the first usable answer in trace order wins, as later
    // ones may show changes made during the recording.
    for (const trace::TraceEvent& event : replay->trace.events) {
        const hub_request::Row* row = hub_request::find(event.node, event.code);
        if (event.op != trace::Op::Ioctl || row == nullptr) continue;
        int n = static_cast<int>(event.node);
        NodeState& state = nodeLocked(n);
        switch (row->request) {
            case hub_request::Request::IrConfigGet:
                if (event.result == 0 && !seenBlock[n]) {
                    memcpy(state.block, event.out.data(), AMBRIX_SIM_BLOCK_SIZE);
                    seenBlock[n] = true;
                }
                break;
            case hub_request::Request::GetVersion:
                // The first version request settles the matter, even a failed one. A result of -1
                // with EFAULT is taken as bootloader mode and leaves the firmware version as it
                // was; another failure clears the flag.
                if (!seenVersion[n]) {
                    if (event.result >= 0) state.firmware_version = event.result;
                    state.bootloader = event.result == -1 && event.error == EFAULT;
                    seenVersion[n] = true;
                }
                break;
            case hub_request::Request::RegRead: {
                // A read that failed may have had no buffer at all.
                if (event.result != 0) break;
                // Byte 1 of the request is the register and byte 3 the length: 0x50 and 2 there
                // copy two answered bytes into the slot of register 0x50. The length is capped at
                // kLongestRegister.
                int slot = registerSlot(n, event.in[1]);
                if (slot >= 0 && !seenRegister[slot]) {
                    RegisterContent& content = registerLocked(slot);
                    size_t length = event.in[3] < kLongestRegister ? event.in[3] : kLongestRegister;
                    memcpy(content.bytes, event.out.data(), length);
                    content.length = static_cast<uint8_t>(length);
                    seenRegister[slot] = true;
                }
                break;
            }
            // Recorded writes are not applied; blocks and registers are seeded from reads alone.
            case hub_request::Request::RegWrite:
            case hub_request::Request::IrConfigSet:
                break;
        }
    }
}

}  // namespace ambrix_sim

// Does not load the trace, so the answer is 0 before the first node call as well as without a
// replay.
int ambrix_sim_replay_divergences(void) {
    ambrix_sim::Replay* replay = ambrix_sim::gReplay;
    if (replay == nullptr) return 0;
    pthread_mutex_lock(&replay->lock);
    int count = replay->divergences;
    pthread_mutex_unlock(&replay->lock);
    return count;
}

// Returns the report's full length even when the copy is cut: 100 characters with a capacity of 16
// leave 15 and a NUL in out and return 100. Before a divergence it gives an empty text and 0;
// without a replay out is not written at all.
int ambrix_sim_replay_last_divergence(char* out, int capacity) {
    ambrix_sim::Replay* replay = ambrix_sim::gReplay;
    if (replay == nullptr || out == nullptr || capacity <= 0) return 0;
    pthread_mutex_lock(&replay->lock);
    int length = static_cast<int>(replay->lastReport.size());
    int copied = length < capacity - 1 ? length : capacity - 1;
    memcpy(out, replay->lastReport.data(), static_cast<size_t>(copied));
    out[copied] = '\0';
    pthread_mutex_unlock(&replay->lock);
    return length;
}
