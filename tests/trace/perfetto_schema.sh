#!/usr/bin/env bash
# ambrix-ir trace export --perfetto, decoded by protoc against Perfetto's
# own trace schema: every field is one Perfetto knows; the clock snapshot
# lays the monotonic stamps on CLOCK_BOOTTIME; each sequence's packets are
# in time; every thread track is named and under the one process of its
# pid; a trace that names no clock says so. The traces: the golden ones,
# and two threads of the golden exchanges at once, their lines in the order
# a writer puts them, each as its call ends.
#
#   perfetto_schema.sh WORKDIR GOLDEN-DIR SCHEMA TOOL [TOOL ARGUMENTS...]
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work golden schema -- "$@"
program=(timeout 60 "${program[@]}" trace)
command -v protoc >/dev/null || die "protoc not found (Debian: protobuf-compiler)"

# Two threads of one process, 40 ms apart on the same exchanges, each
# suspended an hour before the trace began.
python3 - "$golden/scenario-v2-x86_64.jsonl" threads.jsonl <<'PY' || die "cannot make the two-thread trace"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
header = json.loads(lines[0])
header["boottime_us"] = header["clock_start_us"] + 3600 * 1000000
events = [json.loads(l) for l in lines[1:]]
second = [dict(e, tid=e["tid"] + 1, t_us=e["t_us"] + 40000 + (e["seq"] % 7)) for e in events]
both = sorted(events + second, key=lambda e: (e["t_us"] + e["dur_us"], e["tid"]))
with open(sys.argv[2], "w") as out:
    out.write(json.dumps(header, separators=(",", ":")) + "\n")
    for seq, e in enumerate(both, 1):
        e["seq"] = seq
        out.write(json.dumps(e, separators=(",", ":")) + "\n")
PY

# The same, version 3: two processes, a thread each, each line naming its
# process.
python3 - threads.jsonl processes.jsonl <<'PY' || die "cannot make the two-process trace"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
header = dict(json.loads(lines[0]), version=3, pid=100)
events = [json.loads(l) for l in lines[1:]]
first = min(e["tid"] for e in events)
with open(sys.argv[2], "w") as out:
    out.write(json.dumps(header, separators=(",", ":")) + "\n")
    for e in events:
        e = {k: v for k, v in e.items() if k != "tid"} | {"pid": 100 if e["tid"] == first else 200, "tid": e["tid"]}
        keys = list(e)
        order = keys[:keys.index("dur_us") + 1] + ["pid", "tid"] + [k for k in keys if k not in ("pid", "tid") and keys.index(k) > keys.index("dur_us")]
        out.write(json.dumps({k: e[k] for k in order}, separators=(",", ":")) + "\n")
PY

check() {  # check NAME TRACE: export TRACE, decode it, hold it against the trace
  local name=$1 trace=$2
  run export "$trace" --perfetto -o "$name.pftrace"
  expect_status "export $name" 0
  cp err "$name.err"
  protoc --proto_path="$(dirname "$schema")" --decode=perfetto.protos.Trace "$schema" \
    <"$name.pftrace" >"$name.txt" 2>"$name.protoc" || { fail "$name: protoc does not decode the export: $(cat "$name.protoc")"; return; }
  python3 - "$trace" "$name.txt" "$name.err" <<'PY' || fail "$name: the export does not hold against Perfetto's schema"
import json, re, sys
from collections import defaultdict

def parse(lines):
    """protoc's text format as lists of (field, value), a message as such a list."""
    fields, stack = [], []
    for raw in lines:
        line = raw.strip()
        if line.endswith("{"):
            stack.append((line[:-1].strip(), fields))
            fields = []
        elif line == "}":
            name, parent = stack.pop()
            parent.append((name, fields))
            fields = parent
        elif line:
            name, value = line.split(": ", 1)
            fields.append((name, json.loads(value) if value.startswith('"') else value))
    return fields

def get(message, name, default=None):
    return next((v for k, v in message if k == name), default)

def every(message, name):
    return [v for k, v in message if k == name]

lines = open(sys.argv[1]).read().splitlines()
header = json.loads(lines[0])
events = {e["seq"]: e for e in map(json.loads, lines[1:])}
decoded = open(sys.argv[2]).read().splitlines()
# A field the schema does not know is printed by its number.
unknown = [l for l in decoded if re.match(r"\s*\d+(: | \{)", l)]
assert not unknown, ("fields Perfetto does not know", unknown[:5])
packets = every(parse(decoded), "packet")

# The clocks: both at the trace's start, BOOTTIME the trace's own; none
# when the header names none.
snapshots = [get(p, "clock_snapshot") for p in packets if get(p, "clock_snapshot") is not None]
clocked = "clock" in header
if not clocked:
    assert not snapshots, "a snapshot for a trace with no clock"
    assert "names no clock" in open(sys.argv[3]).read(), "no word of the missing clock on standard error"
else:
    assert len(snapshots) == 1, len(snapshots)
    clocks = {int(get(c, "clock_id")): int(get(c, "timestamp")) for c in every(snapshots[0], "clocks")}
    want = {3: header["clock_start_us"] * 1000}
    if "boottime_us" in header:
        want[6] = header["boottime_us"] * 1000
    assert clocks == want, (clocks, want)
    primary = "BUILTIN_CLOCK_BOOTTIME" if "boottime_us" in header else "BUILTIN_CLOCK_MONOTONIC"
    assert get(snapshots[0], "primary_trace_clock") == primary

# Time never goes back on a sequence; each slice starts at its line's time.
last = {}
zero = header.get("clock_start_us", 0)
for p in packets:
    if get(p, "timestamp") is None:
        continue
    at, sequence = int(get(p, "timestamp")), get(p, "trusted_packet_sequence_id")
    assert at >= last.get(sequence, 0), ("back in time on sequence", sequence, at, last[sequence])
    last[sequence] = at
    assert (get(p, "timestamp_clock_id") == "3") == clocked
    event = get(p, "track_event")
    if get(event, "type") == "TYPE_SLICE_BEGIN":
        seq = next(int(get(a, "int_value")) for a in every(event, "debug_annotations") if get(a, "name") == "seq")
        assert at == (zero + events[seq]["t_us"]) * 1000, (seq, at)
begins = sum(1 for p in packets if get(get(p, "track_event", []), "type") == "TYPE_SLICE_BEGIN")
assert begins == len(events), (begins, len(events))

# Processes and threads: one process track per pid, every thread named
# and under its pid's process.
tracks = [get(p, "track_descriptor") for p in packets if get(p, "track_descriptor") is not None]
processes = defaultdict(list)
for t in tracks:
    if get(t, "process") is not None:
        processes[get(get(t, "process"), "pid")].append(get(t, "uuid"))
assert processes and all(len(uuids) == 1 for uuids in processes.values()), dict(processes)
threads = [t for t in tracks if get(t, "thread") is not None]
assert {int(get(get(t, "thread"), "tid")) for t in threads} == {e["tid"] for e in events.values()}
name = header.get("process", "hub trace")
for t in threads:
    thread = get(t, "thread")
    tid, pid = get(thread, "tid"), get(thread, "pid")
    assert get(t, "name") == get(thread, "thread_name") == f"{name} {tid}", t
    assert processes.get(pid) == [get(t, "parent_uuid")], (pid, t)
# A version 3 line names its process: each thread under the pid of its
# lines, and a process per pid of the trace.
if header["version"] >= 3:
    owner = {e["tid"]: e["pid"] for e in events.values()}
    assert {int(p) for p in processes} == set(owner.values()), (dict(processes), set(owner.values()))
    for t in threads:
        thread = get(t, "thread")
        assert int(get(thread, "pid")) == owner[int(get(thread, "tid"))], t
notes = [get(t, "description") for t in tracks if get(t, "description")]
assert bool(notes) == (not clocked), notes
PY
}

check v1 "$golden/scenario-x86_64.jsonl"
check v2 "$golden/scenario-v2-x86_64.jsonl"
check threads threads.jsonl
check processes processes.jsonl
# The two threads' packets are a sequence each: two sequences besides the
# trace's own, one file order for each.
[ "$(grep -c 'trusted_packet_sequence_id: [23]$' threads.txt)" -gt 0 ] &&
  [ "$(grep -c 'trusted_packet_sequence_id: [^123]' threads.txt)" -eq 0 ] ||
  fail "threads: not one sequence per thread"
finish
