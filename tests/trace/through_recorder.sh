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
# Threads interleave as they like between the two writers; each thread's
# exchanges must agree in order.
"$tool" trace diff --per-thread "$dir/recorder.jsonl" "$dir/sim.jsonl"
