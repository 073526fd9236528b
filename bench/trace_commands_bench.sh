#!/usr/bin/env bash
# What the trace commands cost against trace show of the same trace of
# EVENTS events (1,000,000 unless told), recorded by the simulated hub from
# the exchange benchmark's block reads: wall time as a ratio, and peak memory
# against the trace's size (fails when a command holds more than the trace,
# as a reader that holds the file whole does).
#
#   trace_commands_bench.sh TOOL EXCHANGE-BENCH WORKDIR [EVENTS]
set -u
export LC_ALL=C
tool=$(realpath "$1") bench=$(realpath "$2") work=$3 events=${4:-1000000}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
# Recording the trace and each command on it take at most 1.2 s per 100,000
# events on two cores, 2.2 s with both busy: one that has not ended within
# 120 s per 100,000 events (240 s at most, within the test's timeout) hangs,
# and fails the benchmark as that.
limit=$(((events + 99999) / 100000 * 120))
[ "$limit" -le 240 ] || limit=240
AMBRIX_SIM_NODES=kovish AMBRIX_SIM_RECORD=trace.jsonl timeout $limit "$bench" $((events / 2 - 1)) >/dev/null
status=$?
[ "$status" -ne 124 ] || { echo "trace_commands_bench.sh: the recording: no end within $limit s" >&2; exit 1; }
[ "$status" -eq 0 ] || exit 1
size=$(stat -c %s trace.jsonl)
measure() {  # seconds and peak KiB of TOOL trace ARGS...
  local status=0
  timeout $limit /usr/bin/time -f '%e %M' -o usage "$tool" trace "$@" >/dev/null 2>err || status=$?
  [ "$status" -ne 124 ] || { echo "trace $*: no end within $limit s" >&2; exit 1; }
  [ "$status" -eq 0 ] || { echo "trace $*: $(head -c 200 err)" >&2; exit 1; }
  cat usage
}
read -r show_s show_kib < <(measure show trace.jsonl) || exit 1
awk -v e="$events" -v b="$size" -v s="$show_s" -v k="$show_kib" \
  'BEGIN { printf "%s events, %s bytes; trace show: %.2f s, %.1f MiB\n", e, b, s, k / 1024
           if (k * 1024 > b) { print "trace_commands_bench.sh: trace show holds more than the trace" > "/dev/stderr"; exit 1 } }' ||
  exit 1
for args in "show --json trace.jsonl" "diff trace.jsonl trace.jsonl" "export trace.jsonl --perfetto -o out.pftrace" "cut trace.jsonl --from 2 -o cut.jsonl" \
            "renumber trace.jsonl -o renumbered.jsonl" "stats trace.jsonl"; do
  read -r s kib < <(measure $args) || exit 1
  awk -v what="trace $args" -v s="$s" -v kib="$kib" -v ss="$show_s" -v size="$size" \
    'BEGIN { printf "%-48s %6.2f s  %5.2fx show  peak %7.1f MiB\n", what, s, (ss > 0 ? s / ss : 0), kib / 1024
             if (kib * 1024 > size) { print "trace_commands_bench.sh: " what " holds more than the trace" > "/dev/stderr"; exit 1 } }' || exit 1
done
rm -f trace.jsonl out.pftrace cut.jsonl renumbered.jsonl
