#!/usr/bin/env bash
# Every streaming trace command reads a trace of about 100 MB in the memory
# of a few lines: its peak resident size stays far under the file's, and it
# reads the whole of it (the figures it gives count every event). The trace
# is the golden version 2 trace's events over and over, numbered on.
#
#   constant_memory.sh WORKDIR GOLDEN-DIR TOOL [TOOL ARGUMENTS...]
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work golden -- "$@"
command -v /usr/bin/time >/dev/null || die "/usr/bin/time not found (Debian: time)"
golden_trace=$golden/scenario-v2-x86_64.jsonl
repeats=5400
head -n 1 "$golden_trace" >big.jsonl
tail -n +2 "$golden_trace" >events.jsonl
# Each line after its sequence number, which every line leads with.
awk -v repeats=$repeats '{ line[NR] = substr($0, index($0, ",")) } END {
  seq = 0
  for (r = 0; r < repeats; ++r) for (i = 1; i <= NR; ++i) print "{\"seq\":" ++seq line[i] }' events.jsonl >>big.jsonl
events=$(($(wc -l <big.jsonl) - 1))
size=$(stat -c %s big.jsonl)
[ "$size" -gt 100000000 ] || die "the trace is $size bytes, not about 100 MB"
# A command's peak is its line buffer, its output's and the program itself
# (about 10 MiB); one that holds the file or its events passes 100 MiB.
most_kib=$((32 * 1024))

# measure NAME TEXT ARGS...: `trace ARGS` succeeds, says TEXT, under the peak.
measure() {
  local name=$1 text=$2
  shift 2
  /usr/bin/time -f %M -o peak "${program[@]}" trace "$@" >out 2>err </dev/null
  status=$?
  expect_status "$name" 0
  [ -z "$text" ] || expect_text "$name" out "$text"
  local kib
  kib=$(tail -n 1 peak)
  echo "$name: peak $((kib / 1024)) MiB for a trace of $((size / 1048576)) MiB"
  [ "$kib" -le "$most_kib" ] || fail "$name: peak $kib KiB, more than $most_kib KiB: it holds the trace"
}

measure show "; $events events" show big.jsonl
measure "show --json" "" show --json big.jsonl
[ "$(grep -c '^   "seq": ' out)" -eq "$events" ] || fail "show --json: not every event shown"
measure stats "\"events\": $events," stats --json big.jsonl
measure diff "the traces agree: $events events" diff big.jsonl big.jsonl
measure cut "" cut big.jsonl --from 2 -o cut.jsonl
[ "$(($(wc -l <cut.jsonl) - 1))" -eq $((events - 1)) ] || fail "cut: not every event after the first"
measure renumber "" renumber cut.jsonl -o renumbered.jsonl
[ "$(($(wc -l <renumbered.jsonl) - 1))" -eq $((events - 1)) ] || fail "renumber: not every event"
measure merge "" merge big.jsonl cut.jsonl -o merged.jsonl
[ "$(($(wc -l <merged.jsonl) - 1))" -eq $((2 * events - 1)) ] || fail "merge: not every event of both"
rm -f merged.jsonl renumbered.jsonl
measure block "" block big.jsonl $((events - 52)) -o block.bin
[ "$(stat -c %s block.bin)" -eq 255 ] || fail "block: not the 255 bytes of the last block read"
if "${program[@]}" trace export --help 2>&1 | grep -q -- --perfetto; then
  measure export "" export big.jsonl --perfetto -o big.pftrace
  [ -s big.pftrace ] || fail "export: nothing written"
fi
rm -f big.jsonl cut.jsonl big.pftrace events.jsonl block.bin
finish
