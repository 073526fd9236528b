#!/usr/bin/env bash
# What the trace commands cost on a trace of EVENTS events (1,000,000 unless
# told), recorded by the simulated hub from the exchange benchmark's block
# reads, measured side by side in one run: each command's wall time, its
# reading speed in MB/s of trace and its peak memory, beside `cat` of the
# same file and a Python loop of json.loads over its lines, as the floor
# and the yardstick. Fails when a command holds more than the trace, as a
# reader that holds the file whole does.
#
# With AMBRIX_BENCH_LARGE=1, a trace past 1 GiB (1,700,000 events) is
# recorded as well and read by every streaming command; that takes about a
# minute more.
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
limit_for() {
  local limit=$((($1 + 99999) / 100000 * 120))
  [ "$limit" -le 240 ] || limit=240
  echo "$limit"
}

# record FILE EVENTS: the simulated hub's record of EVENTS block reads and opens.
record() {
  local status=0
  AMBRIX_SIM_NODES=kovish AMBRIX_SIM_RECORD=$1 timeout "$limit" "$bench" $(($2 / 2 - 1)) >/dev/null || status=$?
  [ "$status" -ne 124 ] || { echo "trace_commands_bench.sh: the recording: no end within $limit s" >&2; exit 1; }
  [ "$status" -eq 0 ] || exit 1
}

# measure WHAT COMMAND...: seconds and peak KiB of COMMAND, which must succeed.
measure() {
  local what=$1 status=0
  shift
  timeout "$limit" /usr/bin/time -f '%e %M' -o usage "$@" >/dev/null 2>err || status=$?
  [ "$status" -ne 124 ] || { echo "$what: no end within $limit s" >&2; exit 1; }
  [ "$status" -eq 0 ] || { echo "$what: $(head -c 200 err)" >&2; exit 1; }
  cat usage
}

# row WHAT BYTES-READ COMMAND...: one line of figures; the speed against
# the Python loop's ($python_s on the same trace).
row() {
  local what=$1 bytes=$2 s kib
  shift 2
  read -r s kib < <(measure "$what" "$@") || exit 1
  awk -v what="$what" -v s="$s" -v kib="$kib" -v bytes="$bytes" -v size="$size" -v py="$python_s" -v pybytes="$python_bytes" \
    'BEGIN { mbs = s > 0 ? bytes / s / 1e6 : 0; pymbs = py > 0 ? pybytes / py / 1e6 : 0
             printf "%-44s %7.2f s %8.0f MB/s %6.2fx python  peak %7.1f MiB\n", what, s, mbs, (pymbs > 0 ? mbs / pymbs : 0), kib / 1024
             if (kib * 1024 > size) { print "trace_commands_bench.sh: " what " holds more than the trace" > "/dev/stderr"; exit 1 } }' ||
    exit 1
}

# commands FILE EVENTS: every streaming command on FILE, of EVENTS events.
commands() {
  local file=$1 n=$2 bytes tenth
  bytes=$(stat -c %s "$file")
  tenth=$((n - n / 10 + 1))
  row "trace show" "$bytes" "$tool" trace show "$file"
  row "trace show --json" "$bytes" "$tool" trace show --json "$file"
  row "trace stats" "$bytes" "$tool" trace stats "$file"
  row "trace export --perfetto" "$bytes" "$tool" trace export "$file" --perfetto -o out.pftrace
  row "trace diff (two copies of it)" $((2 * bytes)) "$tool" trace diff "$file" "$file"
  row "trace cut --from 2 (the whole)" "$bytes" "$tool" trace cut "$file" --from 2 -o cut.jsonl
  row "trace cut --from $tenth (its last tenth)" "$bytes" "$tool" trace cut "$file" --from "$tenth" -o cut.jsonl
  row "trace renumber" "$bytes" "$tool" trace renumber "$file" -o renumbered.jsonl
  row "trace merge (with its last tenth)" $((bytes + $(stat -c %s cut.jsonl))) "$tool" trace merge "$file" cut.jsonl -o merged.jsonl
  row "trace block (the last exchange)" "$bytes" "$tool" trace block "$file" "$n" -o block.bin
  row "trace tuning" "$bytes" "$tool" trace tuning "$file" -o tuning.json
  rm -f out.pftrace cut.jsonl renumbered.jsonl merged.jsonl block.bin tuning.json
}

limit=$(limit_for "$events")
record trace.jsonl "$events"
size=$(stat -c %s trace.jsonl)
python_s=0 python_bytes=$size
echo "$events events, $size bytes"
read -r cat_s cat_kib < <(measure "cat" cat trace.jsonl) || exit 1
read -r python_s python_kib < <(measure "python loop" python3 -c '
import json, sys
for line in open(sys.argv[1], "rb"):
    json.loads(line)' trace.jsonl) || exit 1
awk -v c="$cat_s" -v ck="$cat_kib" -v p="$python_s" -v pk="$python_kib" -v size="$size" \
  'BEGIN { printf "%-44s %7.2f s %8.0f MB/s  peak %7.1f MiB\n%-44s %7.2f s %8.0f MB/s  peak %7.1f MiB\n",
                  "cat", c, (c > 0 ? size / c / 1e6 : 0), ck / 1024, "python: json.loads of each line", p, (p > 0 ? size / p / 1e6 : 0), pk / 1024 }'
commands trace.jsonl "$events"
rm -f trace.jsonl

if [ "${AMBRIX_BENCH_LARGE:-}" = 1 ]; then
  large=1700000
  limit=240
  record large.jsonl $large
  size=$(stat -c %s large.jsonl)
  [ "$size" -gt $((1 << 30)) ] || { echo "trace_commands_bench.sh: the large trace is $size bytes, not past 1 GiB" >&2; exit 1; }
  echo "$large events, $size bytes (past 1 GiB), every streaming command"
  commands large.jsonl $large
  rm -f large.jsonl
fi
