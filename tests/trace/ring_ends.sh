#!/usr/bin/env bash
# The flight recorder's ring file after every way a process ends: killed,
# faulting, aborting, exiting with or without its handlers, with and without
# a failure among its last N exchanges. Each time the ring reads as the last
# N exchanges the simulated hub served (its own recording, cut to them), in
# the order it served them, the rest said as left out. Beside: a program's
# own SIGSEGV handler still runs, a slot torn by hand is left out and said,
# the ring of a running process reads without stopping it, the file is made
# as the recorder makes its traces (new, mode 0600, never over a file), a
# ring without room is said and leaves nothing, and every other trace
# command names the one that reads a ring.
#
#   ring_ends.sh DIR PROBE RECORDER AMBRIX-IR
. "$(dirname "$0")/../shell/helpers.sh"
begin_test dir probe recorder tool -- "$@"
export AMBRIX_SIM_NODES=kovish,stml0xx
# Under the sanitizers the faults and the abort end the process as they do
# without them, so each end is the one asked for.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_abort=0
size=4
slot_size=576
header_size=4096

# ring ARGS...: the probe behind the flight recorder, the simulated hub
# recording what it serves; its exit status in $status. A run is some 30
# exchanges: one that has not ended within 20 s hangs, and says so.
ring() {
  rm -f trace.jsonl trace.jsonl.ring sim.jsonl
  timeout 20 env LD_PRELOAD="$recorder" AMBRIX_RECORD=trace.jsonl AMBRIX_RECORD_RING=$size \
    AMBRIX_SIM_RECORD=sim.jsonl "$probe" "$@" >out 2>err
  status=$?
  [ "$status" -ne 124 ] || echo "no end within 20 s" >>err
}
events() { grep -c '"seq"' "$1"; }
# as_trace NAME: the ring file turned into ring.jsonl; false, said, when it does not.
as_trace() {
  "$tool" trace ring trace.jsonl.ring -o ring.jsonl 2>ring.err ||
    { fail "$1: the ring does not turn into a trace: $(cat ring.err)"; return 1; }
}
# last_served NAME: the ring holds the last $size exchanges the hub served, in order.
last_served() {
  local served
  served=$(events sim.jsonl)
  [ "$(events ring.jsonl)" -eq "$size" ] || { fail "$1: $(events ring.jsonl) exchanges in the ring, not $size"; return; }
  "$tool" trace cut sim.jsonl --from $((served - size + 1)) -o last.jsonl 2>/dev/null || { fail "$1: no cut"; return; }
  "$tool" trace diff last.jsonl ring.jsonl >diff.out || fail "$1: the ring is not the last exchanges served: $(cat diff.out)"
  grep -q "^{\"seq\":1,\"dropped\":$((served - size))," ring.jsonl ||
    fail "$1: the first line does not say the $((served - size)) left out: $(head -2 ring.jsonl)"
  grep -qF "kept $size of $served exchanges in a ring of $size; $((served - size)) left out by the flight recorder" ring.err ||
    fail "$1: the conversion does not say what it kept: $(cat ring.err)"
}

# name|probe arguments|exit status|a window trace beside
cases=()
for ending in "sigkill|137" "sigsegv|139" "sigbus|135" "abort|134" "exit|3" "_exit|4" "return|0"; do
  cases+=("${ending%|*}, nothing failing|10 10 none --end ${ending%|*}|${ending#*|}|no"
          "${ending%|*}, a failure among the last|10 2 errno --end ${ending%|*}|${ending#*|}|yes")
done
for entry in "${cases[@]}"; do
  IFS='|' read -r name args expected window <<<"$entry"
  # shellcheck disable=SC2086
  ring $args
  [ "$status" -eq "$expected" ] || { fail "$name: exit status $status, not $expected: $(cat err)"; continue; }
  [ -e trace.jsonl.ring ] || { fail "$name: no ring file"; continue; }
  if [ "$window" = yes ]; then
    grep -q '"errno":"EBUSY"' trace.jsonl 2>/dev/null || fail "$name: no window written beside the ring"
  else
    [ ! -e trace.jsonl ] || fail "$name: a trace was written beside the ring with nothing failing"
  fi
  as_trace "$name" && last_served "$name"
done

# The program's own handler runs, and the default action after it.
ring 10 10 none --own-handler --end sigsegv
[ "$status" -eq 139 ] || fail "own handler: exit status $status, not 139"
grep -qx "own handler ran" err || fail "own handler: the program's SIGSEGV handler did not run: $(cat err)"
as_trace "own handler" && last_served "own handler"

# A slot torn by a crash in the middle of a store: its first guard word odd.
# Exchange T-3 of T is the second of the last four.
ring 10 10 none
served=$(events sim.jsonl)
slot=$(((served - 3) % size))
offset=$((header_size + slot * slot_size))
low=$(od -An -tu1 -j $offset -N1 trace.jsonl.ring | tr -d ' ')
printf "\\$(printf %o $((low | 1)))" | dd of=trace.jsonl.ring bs=1 seek=$offset conv=notrunc status=none
if as_trace "torn slot"; then
  [ "$(events ring.jsonl)" -eq $((size - 1)) ] || fail "torn slot: $(events ring.jsonl) exchanges, not $((size - 1))"
  sed -n 3p ring.jsonl | grep -q '^{"seq":2,"dropped":1,' ||
    fail "torn slot: the line after it does not say it was left out: $(sed -n 3p ring.jsonl)"
  grep -qF "; $((served - size + 1)) left out by the flight recorder, 1 of them torn" ring.err ||
    fail "torn slot: the conversion does not say it: $(cat ring.err)"
  "$tool" trace show ring.jsonl >show.out 2>&1 || fail "torn slot: the trace does not show: $(cat show.out)"
  grep -qF "[1 exchanges here left out by the flight recorder]" show.out ||
    fail "torn slot: trace show does not say the exchange left out: $(cat show.out)"
fi

# The ring of a process still running: read as it stands, the process goes on.
rm -f trace.jsonl.ring
env LD_PRELOAD="$recorder" AMBRIX_RECORD=trace.jsonl AMBRIX_RECORD_RING=$size "$probe" 10 10 none --end pause >out 2>err &
running=$!
for _ in $(seq 200); do grep -q paused out && break; sleep 0.1; done
if grep -q paused out; then
  if as_trace "running"; then
    [ "$(events ring.jsonl)" -eq "$size" ] || fail "running: not the last $size: $(cat ring.jsonl)"
  fi
  kill -0 $running 2>/dev/null || fail "running: the process stopped while its ring was read"
else
  fail "running: the probe did not get to its pause: $(cat err)"
fi
kill $running 2>/dev/null
wait $running 2>/dev/null

# Made as every trace: mode 0600; a file of that name is never written over
# (said once, the program unchanged, the file left as it was).
ring 2 2 none
[ "$(stat -c %a trace.jsonl.ring)" = 600 ] || fail "mode $(stat -c %a trace.jsonl.ring), not 600"
printf 'keep\n' >kept
for target in file symlink; do
  rm -f trace.jsonl.ring
  if [ $target = file ]; then cp kept trace.jsonl.ring; else ln -s kept trace.jsonl.ring; fi
  timeout 20 env LD_PRELOAD="$recorder" AMBRIX_RECORD=trace.jsonl AMBRIX_RECORD_RING=$size "$probe" 2 2 none 2>err
  status=$?
  [ "$status" -eq 0 ] || fail "over a $target: the probe failed ($status)"
  [ "$(grep -c 'libambrix_record: cannot write the trace to trace.jsonl.ring' err)" -eq 1 ] ||
    fail "over a $target: not said once: $(cat err)"
  cmp -s kept "$(readlink -f trace.jsonl.ring)" || fail "over a $target: the file was changed"
done

# No room for the ring (a file size limit below its size, as a full disk):
# said once, no file, the program unchanged and not killed by SIGXFSZ.
rm -f trace.jsonl.ring
(ulimit -f 4 && timeout 20 env LD_PRELOAD="$recorder" AMBRIX_RECORD=trace.jsonl AMBRIX_RECORD_RING=$size "$probe" 2 2 errno 2>err)
status=$?
[ "$status" -eq 0 ] || fail "no room: the probe failed ($status): $(cat err)"
[ "$(grep -c 'libambrix_record: cannot write the trace to trace.jsonl.ring: File too large; going on without it' err)" -eq 1 ] ||
  fail "no room: not said once: $(cat err)"
[ ! -e trace.jsonl.ring ] && [ ! -e trace.jsonl ] || fail "no room: a file was left: $(ls)"

# Whatever a trace command is given a ring file for, it says what to do.
ring 2 2 none
for command in "show" "stats" "cut --from 1" "export --perfetto" "renumber"; do
  # shellcheck disable=SC2086
  "$tool" trace $command trace.jsonl.ring >out 2>err
  status=$?
  [ "$status" -eq 2 ] && grep -qF "trace.jsonl.ring: a flight recorder's ring file: turn it into a trace with \`ambrix-ir trace ring trace.jsonl.ring\`" err ||
    fail "trace $command of a ring file: status $status, $(cat err)"
done
[ "$failures" -eq 0 ] || exit 1
