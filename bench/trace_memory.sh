#!/usr/bin/env bash
# Peak memory of the trace reader against the trace's size: trace show,
# trace show --json and trace diff on a trace of EVENTS events (1,000,000
# unless told), recorded by the simulated hub from the exchange benchmark's
# block reads (an open and a 255-byte read each), in one run.
#
#   trace_memory.sh TOOL EXCHANGE-BENCH WORKDIR [EVENTS]
set -u
export LC_ALL=C
tool=$(realpath "$1") bench=$(realpath "$2") work=$3 events=${4:-1000000}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2

# The benchmark's untimed first read is one more open and one more read.
AMBRIX_SIM_NODES=kovish AMBRIX_SIM_RECORD=trace.jsonl "$bench" $((events / 2 - 1)) >/dev/null || exit 1
size=$(stat -c %s trace.jsonl)

peak() {  # peak resident set in KiB of TOOL trace ARGS...
  /usr/bin/time -f %M -o rss "$tool" trace "$@" >/dev/null 2>err
  local status=$?
  [ "$status" -le 1 ] || { echo "trace $*: exit $status: $(head -c 200 err)" >&2; exit 1; }
  cat rss
}
printf '%s events, %s bytes\n' "$(($(wc -l <trace.jsonl) - 1))" "$size"
for args in "show trace.jsonl" "show --json trace.jsonl" "diff trace.jsonl trace.jsonl"; do
  kib=$(peak $args) || exit 1
  # A reader that holds the file whole peaks above the file's own size.
  awk -v what="trace $args" -v kib="$kib" -v size="$size" \
    'BEGIN { printf "%-32s peak %8.1f MiB  %.4fx the trace\n", what, kib / 1024, kib * 1024 / size
             if (kib * 1024 > size) { print "trace_memory.sh: " what " holds more than the trace" > "/dev/stderr"; exit 1 } }' ||
    exit 1
done
rm -f trace.jsonl
