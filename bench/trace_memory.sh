#!/usr/bin/env bash
# Peak memory of the trace reader against the trace's size: trace show,
# trace show --json and trace diff on a trace of 1,000,000 events (the
# committed golden trace's events over and over), in one run.
#
#   trace_memory.sh TOOL GOLDEN-TRACE WORKDIR [EVENTS]
set -u
export LC_ALL=C
tool=$(realpath "$1") golden=$(realpath "$2") work=$3 events=${4:-1000000}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2

# The header, then the golden events renumbered without a gap.
awk -v want="$events" 'NR == 1 { print; next } { line[n++] = $0 }
  END { for (i = 0; i < want; ++i) { l = line[i % n]; sub(/"seq":[0-9]+/, "\"seq\":" (i + 1), l); print l } }' \
  "$golden" >trace.jsonl
size=$(stat -c %s trace.jsonl)

peak() {  # peak resident set in KiB of TOOL trace ARGS...
  /usr/bin/time -f %M -o rss "$tool" trace "$@" >/dev/null 2>err
  local status=$?
  [ "$status" -le 1 ] || { echo "trace $*: exit $status: $(head -c 200 err)" >&2; exit 1; }
  cat rss
}
printf '%s events, %s bytes\n' "$events" "$size"
for args in "show trace.jsonl" "show --json trace.jsonl" "diff trace.jsonl trace.jsonl"; do
  kib=$(peak $args) || exit 1
  awk -v what="trace $args" -v kib="$kib" -v size="$size" \
    'BEGIN { printf "%-32s peak %8.1f MiB  %.4fx the trace\n", what, kib / 1024, kib * 1024 / size }'
done
rm -f trace.jsonl
