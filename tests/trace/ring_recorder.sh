#!/usr/bin/env bash
# The flight recorder (AMBRIX_RECORD_RING=N) in front of the simulated hub:
# no trace beside its ring while no exchange fails; around a failure the hub
# injects, the N exchanges before it (the rest said as left out), the
# failure and the N after; then armed again. A bad N records nothing, not
# even the ring, and says so once.
#
#   ring_recorder.sh DIR PROBE RECORDER AMBRIX-IR
. "$(dirname "$0")/../shell/helpers.sh"
begin_test dir probe recorder tool -- "$@"
export AMBRIX_SIM_NODES=kovish,stml0xx

# ring RING ARGS...: the probe behind the flight recorder, its exit status
# in $status. A run of the probe is some 50 exchanges, 50 ms under the
# sanitizers on two busy cores: one that has not ended within 20 s hangs,
# and says so.
ring() {
  local size=$1
  shift
  rm -f trace.jsonl trace.jsonl.ring
  timeout 20 env LD_PRELOAD="$recorder" AMBRIX_RECORD=trace.jsonl AMBRIX_RECORD_RING="$size" "$probe" "$@" 2>err
  status=$?
  [ "$status" -ne 124 ] || echo "no end within 20 s" >>err
}

# event N: the trace's event line N (the header is line 0).
event() { sed -n "$(($1 + 1))p" trace.jsonl; }
expect() {  # expect N TEXT...: event N holds each TEXT
  local n=$1 line
  shift
  line=$(event "$n")
  for text in "$@"; do
    case $line in *"$text"*) ;; *) fail "$name: event $n has no $text: $line" ;; esac
  done
}

# name|ring|probe arguments|event lines|checks (event:text,text ...)
cases=(
  "no failure|4|50 50 none|0|"
  "failed request|4|10 10 errno|9|1:\"dropped\":9,REG_READ 5:GET_VERSION,\"errno\":\"EBUSY\" 6:REG_READ 9:REG_READ"
  "odd result|4|10 10 result|9|1:\"dropped\":9 5:\"result\":3"
  "failed open|4|10 10 open|9|5:\"op\":\"open\",\"errno\":\"EACCES\""
  "armed again|4|10 10 errno result|18|1:\"dropped\":9 5:EBUSY 10:\"dropped\":12 14:\"result\":3 18:REG_READ"
  "a failure in the window after|4|2 1 errno errno|10|1:\"dropped\":1,\"op\":\"open\" 5:EBUSY 9:EBUSY 10:REG_READ"
  "a ring of one|1|3 3 open|3|1:\"dropped\":5 2:EACCES"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name ring args count checks <<<"$entry"
  # shellcheck disable=SC2086
  ring "$ring" $args
  [ "$status" -eq 0 ] || { fail "$name: the probe failed: $(cat err)"; continue; }
  [ ! -s err ] || fail "$name: said something: $(cat err)"
  if [ "$count" -eq 0 ]; then
    [ ! -e trace.jsonl ] || fail "$name: a trace was written: $(cat trace.jsonl)"
    continue
  fi
  [ -e trace.jsonl ] || { fail "$name: no trace written"; continue; }
  "$tool" trace show trace.jsonl >show.out 2>show.err || { fail "$name: not a readable trace: $(cat show.err)"; continue; }
  grep -q "exchanges here left out by the flight recorder" show.out ||
    fail "$name: trace show does not say what the flight recorder left out: $(cat show.out)"
  lines=$(($(wc -l <trace.jsonl) - 1))
  [ "$lines" -eq "$count" ] || fail "$name: $lines event lines, not $count: $(cat trace.jsonl)"
  for check in $checks; do
    IFS=',' read -r -a texts <<<"${check#*:}"
    expect "${check%%:*}" "${texts[@]}"
  done
done

# A bad N: one message, no trace, the program unchanged.
for bad in abc 0 65537 -3 "4x" ""; do
  ring "$bad" 2 2 errno
  [ "$status" -eq 0 ] || fail "ring \"$bad\": the probe failed: $(cat err)"
  [ "$(grep -c 'libambrix_record: AMBRIX_RECORD_RING=' err)" -eq 1 ] &&
    grep -qF "AMBRIX_RECORD_RING=$bad is not a number of exchanges from 1 to 65536; recording nothing" err ||
    fail "ring \"$bad\": not refused once: $(cat err)"
  [ ! -e trace.jsonl ] && [ ! -e trace.jsonl.ring ] || fail "ring \"$bad\": a trace was written"
done
[ "$failures" -eq 0 ] || exit 1
