#!/usr/bin/env bash
# Replays a committed trace with the scenario: the lines the scenario printed
# when it was recorded, no divergence, every event asked for.
#
#   replay_golden.sh TRACE EXPECTED-OUTPUT [MODE] -- JAVA-COMMAND...
# MODE is strict (the default), keyed or seed; a seeded hub serves as usual
# from the recorded state, so there is no divergence to count.
. "$(dirname "$0")/../shell/helpers.sh"
trace=$1 expected=$2 mode=strict
shift 2
[ "$1" != -- ] && { mode=$1; shift; }
shift
err=$(mktemp)
out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT
AMBRIX_SIM_REPLAY="$trace" AMBRIX_SIM_REPLAY_MODE=$mode "$@" >"$out" 2>"$err" || { cat "$err"; die "the replay run failed"; }
cat "$err"
diff -u "$expected" "$out" || die "the replay answered differently"
[ "$mode" = seed ] || grep -q ', 0 divergences, 0 not asked for' "$err" || die "the replay diverged"
