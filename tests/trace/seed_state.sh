#!/usr/bin/env bash
# Seed mode from a state that is not the default: the hub started from the
# trace answers the reads as the recorded hub did, and serves a change that
# is not in the trace as that hub would; the same program on the default
# state prints something else.
#
#   seed_state.sh DIR -- JAVA-COMMAND... (the SeededState program)
. "$(dirname "$0")/../shell/helpers.sh"
dir=$1
shift 2
mkdir -p "$dir"
# A trace is never written over: each run records into a new file.
rm -f "$dir"/*.jsonl

"$@" record "$dir/state.jsonl" >"$dir/recorded.out" || die "the recording run failed"
AMBRIX_SIM_REPLAY="$dir/state.jsonl" AMBRIX_SIM_REPLAY_MODE=seed "$@" read >"$dir/seeded.out" ||
  die "the seeded run failed"
"$@" read >"$dir/default.out" || die "the run on the default state failed"
cat "$dir/seeded.out"
diff -u "$dir/recorded.out" "$dir/seeded.out" || die "the seeded hub answered otherwise than the recorded one"
if diff -q "$dir/recorded.out" "$dir/default.out" >/dev/null; then
  die "the recorded state answers as the default one does: nothing seeded is shown"
fi
