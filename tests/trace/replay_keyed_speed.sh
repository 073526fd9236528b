#!/usr/bin/env bash
# Keyed replay finds each answer directly: a trace of 80,000 identical
# requests replays keyed in no more than four times what strict replay
# takes, and a second. The two replays take some 300 ms each on two cores
# (550 ms with both cores busy), 6 s under the sanitizers (12 s busy), within
# a tenth of each other; a keyed lookup that went through the events of its
# key from the first for each request takes 2.6 s on the host, and minutes
# under the sanitizers. A timing test: it runs with nothing beside.
#
#   replay_keyed_speed.sh WORKDIR EXCHANGE-LOOP
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work loop -- "$@"
export AMBRIX_SIM_NODES=kovish,stml0xx

events=80000
AMBRIX_SIM_RECORD=$PWD/long.jsonl "$loop" "$events" >/dev/null || die "cannot record"

# milliseconds MODE: the replay's wall time. Each replay ends within 180 s,
# fifteen times its 12 s under the sanitizers on two busy cores: one that
# does not hangs (or is slower than any bound here would let pass).
milliseconds() {
  local start end status
  start=$(date +%s%N)
  AMBRIX_SIM_REPLAY=long.jsonl AMBRIX_SIM_REPLAY_MODE=$1 timeout 180 "$loop" "$events" >/dev/null 2>"$1.err"
  status=$?
  end=$(date +%s%N)
  [ "$status" -ne 124 ] || die "$1 replay of $events requests: no end within 180 s"
  [ "$status" -eq 0 ] || die "$1 replay failed: $(head -c 300 "$1.err")"
  echo $(((end - start) / 1000000))
}
strict=$(milliseconds strict) || exit 1
keyed=$(milliseconds keyed) || exit 1
echo "replay of $events requests: strict ${strict} ms, keyed ${keyed} ms"
for mode in strict keyed; do
  grep -q "$((events + 1)) of $((events + 1)) events served, 0 divergences" $mode.err || fail "$mode: $(head -c 300 $mode.err)"
done
[ "$keyed" -le $((4 * strict + 1000)) ] || fail "keyed replay took ${keyed} ms against ${strict} ms strict"
finish
