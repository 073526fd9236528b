#!/usr/bin/env bash
# Pacing a replay: at once by default, each call as long as it took when
# AMBRIX_SIM_REPLAY_PACE=recorded, and a line's "hold_us" for that call
# alone. A paced run cannot be quicker than its holds (they are sleeps); it
# may take at most a stated margin more than the same replay served at once,
# which is what a replay that holds too long, or holds other calls, fails.
# The margins are what makes this a timing test, run with nothing beside.
#
#   replay_pace.sh DIR PROBE
. "$(dirname "$0")/../shell/helpers.sh"
begin_test dir probe -- "$@"

AMBRIX_SIM_RECORD=recorded.jsonl "$probe" >recorded.out 2>recorded.err || die "recording failed: $(cat recorded.err)"
grep -q '"dur_us":' recorded.jsonl || die "no durations recorded"

millis() { echo $(($(date +%s%N) / 1000000)); }
# replay TRACE [ENV...]: the run's milliseconds in $took; it must answer as
# recorded. A run holds its calls for at most half a second here: one that
# has not ended within 60 s hangs.
replay() {
  local trace=$1
  shift
  local start status
  start=$(millis)
  env AMBRIX_SIM_REPLAY="$trace" "$@" timeout 60 "$probe" >replay.out 2>replay.err
  status=$?
  took=$(($(millis) - start))
  [ "$status" -ne 124 ] || die "replay of $trace $*: no end within 60 s"
  [ "$status" -eq 0 ] || die "replay of $trace failed: $(cat replay.err)"
  diff -u recorded.out replay.out >/dev/null || die "replay of $trace answered differently"
  grep -q ', 0 divergences, 0 not asked for' replay.err || die "replay of $trace: $(cat replay.err)"
}
# within LOW HIGH WHAT: the run held its calls at least LOW milliseconds in
# all (it cannot be quicker than its holds, whatever the replay at once
# took), and took at most HIGH more than the replay at once. HIGH is LOW
# and 2000 ms: a paced run comes within 30 ms of the replay at once and its
# holds, under the sanitizers on two busy cores too (the probe's whole run
# is some 20 ms, 30 to 70 ms there), so 2 s is over sixty times what a
# machine adds.
within() {
  local extra=$((took - base))
  echo "$3: ${took} ms, ${extra} ms over the replay at once"
  [ "$took" -ge "$1" ] || fail "$3: ${took} ms in all, less than the $1 ms it holds"
  [ "$extra" -le "$2" ] || fail "$3: ${extra} ms over the replay at once, more than $2"
}

# At once by default: durations of 100 s on three ioctls, which a replay
# that held them would take 300 s to serve. The replay ends within 30 s or
# fails as holding them; 30 s is hundreds of times its usual run, so only
# holds reach it.
awk '/"op":"ioctl"/ && n < 3 { sub(/"dur_us":[0-9]+/, "\"dur_us\":100000000"); n++ } { print }' recorded.jsonl >long-held.jsonl
AMBRIX_SIM_REPLAY=long-held.jsonl timeout 30 "$probe" >replay.out 2>replay.err
status=$?
[ "$status" -ne 124 ] || die "the default pace held the recorded durations: no end within 30 s of the 300 s they add up to"
[ "$status" -eq 0 ] || die "replay of long-held.jsonl failed: $(cat replay.err)"
diff -u recorded.out replay.out >/dev/null || die "replay of long-held.jsonl answered differently"

# Durations of 100 ms on three ioctls, 300 ms in all.
awk '/"op":"ioctl"/ && n < 3 { sub(/"dur_us":[0-9]+/, "\"dur_us\":100000"); n++ } { print }' recorded.jsonl >slow.jsonl
replay slow.jsonl
base=$took
echo "served at once: ${base} ms"
replay slow.jsonl AMBRIX_SIM_REPLAY_PACE=recorded
within 300 2300 "paced as recorded"

# "A request that hangs for half a second": one edited line.
line=$(grep -n '"name":"GET_VERSION"' recorded.jsonl | head -1 | cut -d: -f1)
sed "${line}s/\"result\":/\"hold_us\":500000,\"result\":/" recorded.jsonl >held.jsonl
replay held.jsonl
within 500 2500 "one call held 500 ms"

# What is refused, named.
for case in "AMBRIX_SIM_REPLAY_PACE=slow|AMBRIX_SIM_REPLAY_PACE=slow is none of instant, recorded" \
            "hold_us=-5|\"hold_us\" is out of range" "hold_us=\"2s\"|\"hold_us\" is not an integer"; do
  setting=${case%%|*} message=${case#*|}
  trace=held.jsonl extra=()
  case $setting in
    AMBRIX*) extra=("$setting") ;;
    *) sed "${line}s/\"hold_us\":500000/\"hold_us\":${setting#hold_us=}/" held.jsonl >bad.jsonl; trace=bad.jsonl ;;
  esac
  env AMBRIX_SIM_REPLAY=$trace "${extra[@]}" "$probe" >bad.out 2>bad.err && fail "$setting: the replay started"
  grep -qF -- "$message" bad.err || fail "$setting: no \"$message\" in: $(cat bad.err)"
  grep -q "the simulated hub does not start" bad.err || fail "$setting: the hub started: $(cat bad.err)"
done
[ "$failures" -eq 0 ] || exit 1
