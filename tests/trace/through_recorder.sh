#!/usr/bin/env bash
# Runs a JVM suite with the recorder in front of the simulated hub: the
# suite must pass as it does without, and the recorder's trace must equal
# the simulated hub's own record of the same run.
#
#   through_recorder.sh DIR AMBRIX-IR -- RUN-JVM-COMMAND...
. "$(dirname "$0")/../shell/helpers.sh"
dir=$1 tool=$2
shift 3
mkdir -p "$dir"
rm -f "$dir"/*.jsonl
AMBRIX_RECORD="$dir/recorder.jsonl" AMBRIX_SIM_RECORD="$dir/sim.jsonl" "$@" || exit 1
for trace in recorder sim; do
  [ "$(wc -l <"$dir/$trace.jsonl")" -gt 10 ] || die "$trace trace too short"
done
head -1 "$dir/recorder.jsonl"
# Both writers take CLOCK_BOOTTIME beside CLOCK_MONOTONIC at the start:
# their distance is the time this machine has spent suspended, the same now
# unless it slept during the run (on a machine that never slept both are 0).
python3 - "$dir/recorder.jsonl" "$dir/sim.jsonl" <<'PY' || die "a header's boot time is not CLOCK_BOOTTIME at its start"
import json, sys, time
suspended = (time.clock_gettime_ns(time.CLOCK_BOOTTIME) - time.clock_gettime_ns(time.CLOCK_MONOTONIC)) // 1000
for path in sys.argv[1:]:
    header = json.loads(open(path).readline())
    gap = header["boottime_us"] - header["clock_start_us"]
    assert abs(gap - suspended) < 2000, (path, gap, suspended)
PY
# A thread makes one call at a time: none of its lines begins before the
# one before it ended, the first of the trace too.
python3 - "$dir/recorder.jsonl" "$dir/sim.jsonl" <<'PY' || die "a thread's call begins before its last one ended"
import json, sys
for path in sys.argv[1:]:
    ended = {}
    for line in open(path).read().splitlines()[1:]:
        e = json.loads(line)
        assert e["t_us"] >= ended.get(e["tid"], 0), (path, e["seq"], e["t_us"], ended[e["tid"]])
        ended[e["tid"]] = e["t_us"] + e["dur_us"]
PY
# Threads interleave as they like between the two writers; each thread's
# exchanges must agree in order.
"$tool" trace diff --per-thread "$dir/recorder.jsonl" "$dir/sim.jsonl"
