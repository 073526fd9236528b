#!/usr/bin/env bash
# Records the scenario in one JVM, replays its trace in a fresh one, and
# compares: the same lines, no divergence, every recorded event asked for.
# Then a trace with one byte changed replays with exactly that divergence.
#
#   record_replay.sh DIR MEMBER -- JAVA-COMMAND...
# MEMBER is the block member byte 14 of the first IR_CONFIG_SET falls in.
. "$(dirname "$0")/../shell/helpers.sh"
dir=$1 member=$2
shift 3
mkdir -p "$dir"
# A trace is never written over: each run records into a new file.
rm -f "$dir"/*.jsonl
rm -f "$dir"/recorded.* "$dir"/replayed.* "$dir"/changed.*

AMBRIX_SIM_RECORD="$dir/recorded.jsonl" "$@" >"$dir/recorded.out" 2>"$dir/recorded.err" ||
  die "the recording run failed: $(cat "$dir/recorded.err")"
AMBRIX_SIM_REPLAY="$dir/recorded.jsonl" "$@" >"$dir/replayed.out" 2>"$dir/replayed.err" ||
  die "the replay run failed: $(cat "$dir/replayed.err")"
cat "$dir/replayed.out"
diff -u "$dir/recorded.out" "$dir/replayed.out" || die "the replay answered differently"
grep -q ', 0 divergences, 0 not asked for' "$dir/replayed.err" || die "replay: $(cat "$dir/replayed.err")"
! grep -q 'WARNING in native method' "$dir"/*.out "$dir"/*.err || die "CheckJNI complained"
[ "$(grep -c '"op":"ioctl"' "$dir/recorded.jsonl")" -gt 20 ] || die "too few exchanges recorded"

# Byte 14 of the first block write, changed in the trace.
line=$(grep -n '"name":"IR_CONFIG_SET"' "$dir/recorded.jsonl" | head -1 | cut -d: -f1)
seq=$(sed -n "${line}p" "$dir/recorded.jsonl" | sed -E 's/^\{"seq":([0-9]+),.*/\1/')
sed -E "${line}s/(\"in\":\"[0-9a-f]{28})[0-9a-f]{2}/\1ee/" "$dir/recorded.jsonl" >"$dir/changed.jsonl"
AMBRIX_SIM_REPLAY="$dir/changed.jsonl" "$@" >"$dir/changed.out" 2>"$dir/changed.err"
cat "$dir/changed.err"
expected="replay divergence 1 at exchange #$seq \(line $line\): ioctl /dev/[a-z0-9]+ IR_CONFIG_SET 400[14]4d32: first differing byte 14 \(expected 0xee, saw 0x[0-9a-f]{2}\), in $member\$"
grep -qE -- "$expected" "$dir/changed.err" || die "no divergence report like: $expected"
grep -q ', 1 divergences, 0 not asked for' "$dir/changed.err" || die "not exactly one divergence"
grep -q 'Protocol error' "$dir/changed.out" || die "the diverging call did not fail with EPROTO"

# A trace is a fault fixture: the first version query, edited to fail, fails.
sed -E '0,/"name":"GET_VERSION"/s/("name":"GET_VERSION".*"result":)[0-9]+/\1-1,"errno":"EBUSY"/' \
  "$dir/recorded.jsonl" >"$dir/fault.jsonl"
AMBRIX_SIM_REPLAY="$dir/fault.jsonl" "$@" >"$dir/fault.out" 2>"$dir/fault.err"
[ "$(head -1 "$dir/fault.out")" = "nativeGetVersion: threw java.io.IOException: Device or resource busy" ] ||
  die "the edited result was not served: $(head -1 "$dir/fault.out")"
grep -q ', 0 divergences, 0 not asked for' "$dir/fault.err" || die "fault fixture: $(cat "$dir/fault.err")"
exit 0
