#!/usr/bin/env bash
# Seed mode from a state that is not the default: the hub started from the
# trace answers the reads as the recorded hub did, and serves a change that
# is not in the trace as that hub would; the same program on the default
# state prints something else.
#
#   seed_state.sh DIR -- JAVA-COMMAND... (the SeededState program)
set -u
dir=$1
shift 2
mkdir -p "$dir"
# A trace is never written over: each run records into a new file.
rm -f "$dir"/*.jsonl
fail() { echo "seed_state.sh: $*" >&2; exit 1; }

"$@" record "$dir/state.jsonl" >"$dir/recorded.out" || fail "the recording run failed"
AMBRIX_SIM_REPLAY="$dir/state.jsonl" AMBRIX_SIM_REPLAY_MODE=seed "$@" read >"$dir/seeded.out" ||
  fail "the seeded run failed"
"$@" read >"$dir/default.out" || fail "the run on the default state failed"
cat "$dir/seeded.out"
diff -u "$dir/recorded.out" "$dir/seeded.out" || fail "the seeded hub answered otherwise than the recorded one"
if diff -q "$dir/recorded.out" "$dir/default.out" >/dev/null; then
  fail "the recorded state answers as the default one does: nothing seeded is shown"
fi
