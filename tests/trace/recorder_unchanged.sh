#!/usr/bin/env bash
# The recorder adds nothing the caller or the driver could notice: the probe
# sees the same results, errnos and buffers, and the driver the same flags,
# with the recorder in front of the simulated hub as without it, also when
# the trace cannot be written (said once on stderr). The recorder's trace
# equals the simulated hub's own record of the same run.
#
#   recorder_unchanged.sh PROBE RECORDER-PRELOAD AMBRIX-IR DIR
. "$(dirname "$0")/../shell/helpers.sh"
probe=$1 recorder=$2 tool=$3 dir=$4
mkdir -p "$dir"
# A trace is never written over: each run records into a new file.
rm -f "$dir"/*.jsonl

"$probe" >"$dir/plain.out" 2>&1 || die "the probe failed on its own"
LD_PRELOAD=$recorder AMBRIX_RECORD="$dir/probe.jsonl" AMBRIX_SIM_RECORD="$dir/probe-sim.jsonl" \
  "$probe" >"$dir/recorded.out" 2>&1 || die "the probe failed behind the recorder"
cat "$dir/recorded.out"
diff -u "$dir/plain.out" "$dir/recorded.out" || die "the recorder changed what the caller saw"
"$tool" trace diff "$dir/probe.jsonl" "$dir/probe-sim.jsonl" || die "the recorder's trace is not the hub's"
grep -q '"name":"UNKNOWN","in":"","out":"unchanged"' "$dir/probe.jsonl" || die "a foreign code is not recorded as UNKNOWN"

for target in "$dir/no/such/directory/probe.jsonl" /dev/full; do
  LD_PRELOAD=$recorder AMBRIX_RECORD=$target "$probe" >"$dir/unwritable.out" 2>"$dir/unwritable.err" ||
    die "the probe failed with an unwritable trace $target"
  diff -u "$dir/plain.out" "$dir/unwritable.out" || die "an unwritable trace changed what the caller saw"
  cat "$dir/unwritable.err"
  [ "$(grep -c 'libambrix_record: cannot write the trace' "$dir/unwritable.err")" -eq 1 ] ||
    die "not said exactly once that $target cannot be written"
done
