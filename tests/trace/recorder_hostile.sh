#!/usr/bin/env bash
# The recorder (and the simulated hub's own recording) in a process that
# forks, starts programs, takes descriptors back, duplicates nodes, makes
# hub calls from signal handlers and runs out of file size, against the
# simulated hub and, as root, against null devices standing in for nodes.
#
#   recorder_hostile.sh CASE PROBE RECORDER SIM AMBRIX-IR DIR
. "$(dirname "$0")/../shell/helpers.sh"
case=$1 probe=$2 recorder=$3 sim=$4 tool=$5 dir=$6/$1
rm -rf "$dir" && mkdir -p "$dir"
test_name="recorder_hostile.sh $case"
trace=$dir/trace.jsonl
export AMBRIX_SIM_NODES=kovish,stml0xx

# Each run of the probe or the tool has 60 s to end; one that has not is
# failed as hanging on what it was doing (a deadlock, a wait on a FIFO). On
# two busy cores under the sanitizers a probe's run takes some 50 ms, a fork
# case's 0.5 s, a signal case's its 3 s of signals and a little, and trace
# show of the longest trace here (a fork case's, some 3 MB) 3.5 s: 60 s is
# over fifteen times the longest of them.
limit=60
# within WHAT COMMAND...: runs COMMAND with $limit seconds to end, its exit
# status in $status; fails the case as WHAT hanging when it does not end.
# A process deadlocked with every thread's signals masked ignores the
# timeout's SIGTERM: SIGKILL follows 5 s later, and a run killed so, past
# its limit, hung as well.
within() {
  local what=$1 began=$SECONDS
  shift
  timeout -k 5 $limit "$@"
  status=$?
  if [ "$status" -eq 124 ] || { [ "$status" -eq 137 ] && [ $((SECONDS - began)) -ge $limit ]; }; then
    die "$what: no end within $limit s"
  fi
}
# recorded WHAT MODE [ARGS]: the probe behind the recorder and the simulated hub.
recorded() {
  local what=$1
  shift
  within "$what" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$trace" "$probe" "$@"
}
readable() {
  within "trace show of $1" "$tool" trace show "$1" >/dev/null 2>"$dir/show.err"
  [ "$status" -eq 0 ] || { cat "$dir/show.err"; die "$1 is not a readable trace"; }
}
lines() { grep -c "\"op\":\"$2\"" "$1"; }
# Every line whole, numbered 1, 2, 3... after the header.
whole_lines() {
  [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || die "$1 ends in a torn line"
  awk 'NR > 1 { if (!match($0, /^\{"seq":[0-9]+,/) || substr($0, length($0)) != "}") { print "line " NR " is not whole"; exit 1 }
                split(substr($0, 8), n, ","); if (n[1] != NR - 1) { print "line " NR " has seq " n[1]; exit 1 } }' "$1" ||
    die "$1 is not whole lines in sequence"
}
# on_null_nodes WHAT COMMAND...: COMMAND in a private /dev with null devices
# for the nodes, the recorder in front of the kernel's own driver calls;
# with $limit seconds to end, as `within`.
on_null_nodes() {
  [ "$(id -u)" -eq 0 ] || skip "needs root for a private mount namespace"
  unshare -m true 2>/dev/null || skip "no mount namespaces here"
  local what=$1
  shift
  within "$what" unshare -m sh -c 'mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/kovish c 1 3 && exec "$@"' sh "$@"
}

case $case in
fork_recorder | fork_sim)
  # A child forked while threads write never waits on their lines, and
  # the trace stays readable: the child writes no line of its own into it.
  if [ "$case" = fork_recorder ]; then
    recorded "forks while threads write" fork 200
  else
    within "forks while threads write" env LD_PRELOAD="$sim" AMBRIX_SIM_RECORD="$trace" "$probe" fork 200
  fi
  [ "$status" -eq 0 ] || die "children hung (or the probe failed)"
  readable "$trace"
  whole_lines "$trace" ;;
fork_own_files)
  # With "%p" every child writes a trace of its own.
  within "forks writing traces of their own" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$dir/trace-%p.jsonl" \
    "$probe" fork 20
  [ "$status" -eq 0 ] || die "children hung (or the probe failed)"
  count=0
  for file in "$dir"/trace-*.jsonl; do
    readable "$file"
    whole_lines "$file"
    count=$((count + 1))
    # Each process's lines, and its header, name that process, never its parent.
    pid=${file##*/trace-} pid=${pid%.jsonl}
    [ "$(grep -vc "\"pid\":$pid[,}]" "$file")" -eq 0 ] || die "$file: a line names another process than $pid"
  done
  [ "$count" -eq 21 ] || die "$count traces, not one per process (21)" ;;
exec_keeps_trace)
  # A program started by the recorded process leaves the trace alone.
  recorded "a program started between exchanges" exec
  [ "$status" -eq 0 ] || die "the probe failed"
  readable "$trace"
  [ "$(lines "$trace" ioctl)" -eq 2 ] || die "the trace lost exchanges: $(cat "$trace")" ;;
target_exists | target_symlink | target_fifo)
  # Never a file that exists, never through a symlink, never a FIFO: the
  # target is left as it was, the program goes on (no wait on a FIFO).
  target=$dir/target
  case $case in
  target_exists) printf 'keep\n' >"$target" ;;
  target_symlink) printf 'keep\n' >"$dir/other"; ln -s other "$target" ;;
  target_fifo) mkfifo "$target" ;;
  esac
  within "the program, on the trace target" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$target" \
    "$probe" exchange 2>"$dir/err"
  [ "$status" -eq 0 ] || die "the program failed ($status)"
  grep -q 'libambrix_record: cannot write the trace' "$dir/err" || die "not said that the trace cannot be written"
  case $case in
  target_exists) [ "$(cat "$target")" = keep ] || die "the existing file was changed" ;;
  target_symlink) [ -L "$target" ] && [ "$(cat "$dir/other")" = keep ] || die "the symlink's target was changed" ;;
  target_fifo) [ -p "$target" ] || die "the FIFO was replaced" ;;
  esac ;;
target_private)
  # A new trace is the user's alone: it holds every byte the hub saw.
  umask 022
  recorded "one exchange" exchange
  [ "$status" -eq 0 ] || die "the probe failed"
  [ "$(stat -c %a "$trace")" = 600 ] || die "the trace was made $(stat -c %a "$trace")" ;;
take_close_all | take_dup2 | take_close_range)
  # Descriptors the program takes back are its own: nothing of the trace
  # in the program's file, and the trace goes on.
  how=${case#take_}; how=${how//_/-}; [ "$how" = close-range ] && how=close_range
  recorded "exchanges around descriptors taken back" descriptors "$how" "$trace" "$dir/own"
  [ "$status" -eq 0 ] || die "the probe failed"
  [ "$(cat "$dir/own")" = app ] || die "the program's file holds more than its own line: $(head -c 300 "$dir/own")"
  readable "$trace"
  [ "$(lines "$trace" ioctl)" -eq 4 ] || die "the trace did not go on: $(lines "$trace" ioctl) requests" ;;
dup_recorder | dup_sim | dup_null_nodes)
  # A duplicate of a node descriptor is one (at any number); a node's
  # number made into a pipe answers as the pipe.
  case $case in
  dup_recorder) recorded "requests on duplicates" dup >"$dir/out" ;;
  dup_sim) within "requests on duplicates" env LD_PRELOAD="$sim" AMBRIX_SIM_RECORD="$trace" "$probe" dup >"$dir/out" ;;
  dup_null_nodes) on_null_nodes "requests on duplicates" env LD_PRELOAD="$recorder" AMBRIX_RECORD="$trace" "$probe" dup >"$dir/out" ;;
  esac
  [ $status -eq 0 ] || die "the probe failed"
  cat "$dir/out"
  grep -q 'FIONREAD on the pipe at the node.s number: result 0 errno 0 bytes 3' "$dir/out" || die "the pipe did not answer FIONREAD"
  if [ "$case" != dup_null_nodes ]; then
    [ "$(grep -c 'version on .*: -' "$dir/out")" -eq 0 ] || die "a duplicate was not answered as the node"
  fi
  readable "$trace"
  [ "$(lines "$trace" ioctl)" -eq 5 ] || die "$(lines "$trace" ioctl) requests recorded, not the 5 made on node descriptors"
  grep -q '"name":"GET_VERSION"' "$trace" || die "no version request recorded" ;;
signal_recorder | signal_sim)
  # Hub calls from a signal handler interrupting hub calls: no deadlock.
  if [ "$case" = signal_recorder ]; then
    recorded "3 s of hub calls from signal handlers (deadlocked)" signal 3
  else
    within "3 s of hub calls from signal handlers (deadlocked)" env LD_PRELOAD="$sim" AMBRIX_SIM_RECORD="$trace" \
      "$probe" signal 3
  fi
  [ $status -eq 0 ] || die "the probe failed ($status)"
  whole_lines "$trace" ;;
storm_recorder)
  # Threads exchanging, a fork that starts a program every 5 ms and hub
  # calls from a 1 ms timer's handler, all at once: no fork handler or lock
  # leaves a thread waiting on itself with its signals masked.
  recorded "exchanges among forks and hub calls from signal handlers (deadlocked)" storm 2000
  [ $status -eq 0 ] || die "the probe failed ($status)"
  whole_lines "$trace" ;;
storm_ring)
  # The same storm into a flight recorder's ring: sixteen threads, handlers
  # and forks storing at once leave a full ring of whole slots, read in order.
  within "a storm into a ring (deadlocked)" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$trace" AMBRIX_RECORD_RING=64 \
    "$probe" storm 2000 2>"$dir/err"
  [ $status -eq 0 ] || die "the probe failed ($status): $(cat "$dir/err")"
  [ ! -e "$trace" ] || die "a trace was written with nothing failing"
  within "trace ring" "$tool" trace ring "$trace.ring" -o "$dir/ring.jsonl" 2>"$dir/ring.err"
  [ "$status" -eq 0 ] || die "the ring does not turn into a trace: $(cat "$dir/ring.err")"
  grep -q "kept 64 of [0-9]* exchanges in a ring of 64; [0-9]* left out by the flight recorder$" "$dir/ring.err" ||
    die "not a full ring of whole slots: $(cat "$dir/ring.err")"
  whole_lines "$dir/ring.jsonl"
  readable "$dir/ring.jsonl" ;;
fork_ring | signal_ring)
  # The flight recorder, nothing failing: children forked while threads
  # keep exchanges, and hub calls from signal handlers inside the ring's
  # lock, neither wait nor write.
  how=fork; arg=200; what="forks while threads keep exchanges"
  [ "$case" = signal_ring ] && how=signal arg=3 what="3 s of hub calls from signal handlers (deadlocked)"
  within "$what" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$dir/trace-%p.jsonl" AMBRIX_RECORD_RING=16 \
    "$probe" $how $arg 2>"$dir/err"
  [ $status -eq 0 ] || die "the probe failed ($status): $(cat "$dir/err")"
  [ ! -s "$dir/err" ] || die "said something: $(cat "$dir/err")"
  ! ls "$dir"/trace-*.jsonl >/dev/null 2>&1 || die "a trace was written with nothing failing: $(ls "$dir")"
  [ "$case" = fork_ring ] || exit 0
  # "%p": a ring for each process, and no process's exchanges in another's
  # (a thread's number is its process's in that process's ring alone).
  rings=("$dir"/trace-*.jsonl.ring)
  [ ${#rings[@]} -eq 201 ] || die "${#rings[@]} rings, not the parent's and one for each of 200 children"
  for ring in "${rings[@]}"; do
    within "trace ring of $ring" "$tool" trace ring "$ring" -o "$ring.jsonl" 2>/dev/null
    [ "$status" -eq 0 ] || die "$ring does not turn into a trace"
    pid=${ring##*/trace-} pid=${pid%.jsonl.ring}
    grep -o '"tid":[0-9]*' "$ring.jsonl" | sort -u | sed "s/^/$pid /"
  done >"$dir/tids"
  awk '{ sub(/"tid":/, "", $2); if (seen[$2] != "" && seen[$2] != $1) { print "thread " $2 " in the rings of " seen[$2] " and " $1; bad = 1 }
         seen[$2] = $1 } END { exit bad }' "$dir/tids" || die "a process's exchanges went into another's ring"
  # Without "%p" a child records nothing: the parent's ring is the only file.
  rm -f "$dir"/trace*
  within "forks without %p" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$dir/trace.jsonl" AMBRIX_RECORD_RING=16 \
    "$probe" fork 20 2>"$dir/err"
  [ $status -eq 0 ] || die "the probe failed without %p ($status): $(cat "$dir/err")"
  [ "$(cd "$dir" && ls trace*)" = trace.jsonl.ring ] || die "files other than the parent's ring: $(ls "$dir")" ;;
file_size_limit)
  # Lines that do not fit are taken back whole and counted; the recording
  # goes on once they fit again, and says how many it dropped.
  recorded "exchanges past the file size limit" fsize 1500 2>"$dir/err"
  [ "$status" -eq 0 ] || die "the probe failed"
  cat "$dir/err"
  whole_lines "$trace"
  grep -q '"dropped":[1-9]' "$trace" || die "the trace does not say lines were dropped"
  [ "$(tail -1 "$trace" | grep -c '"op":"open"\|"op":"ioctl"')" -eq 1 ] || die "the recording did not go on" ;;
bad_buffer_null_nodes)
  # A buffer the driver cannot read is the driver's to refuse: the recorder
  # neither faults nor changes the answer, and records it.
  on_null_nodes "requests with bad buffers" "$probe" bad-buffer >"$dir/plain"
  [ $status -eq 0 ] || die "the probe failed on its own"
  on_null_nodes "requests with bad buffers" env LD_PRELOAD="$recorder" AMBRIX_RECORD="$trace" "$probe" bad-buffer >"$dir/recorded"
  [ $status -eq 0 ] || die "the probe failed behind the recorder"
  diff -u "$dir/plain" "$dir/recorded" || die "the recorder changed what the caller saw"
  [ "$(lines "$trace" ioctl)" -eq 3 ] || die "the requests were not recorded"
  readable "$trace" ;;
header_nodes)
  # Behind the simulated hub the header names the nodes the process sees,
  # and the hub's own trace holds no probe of the recorder's.
  within "one exchange" env LD_PRELOAD="$recorder:$sim" AMBRIX_RECORD="$trace" AMBRIX_SIM_RECORD="$dir/sim.jsonl" \
    "$probe" exchange
  [ "$status" -eq 0 ] || die "the probe failed"
  head -1 "$trace"
  head -1 "$trace" | grep -q '"nodes":\["/dev/kovish","/dev/stml0xx"\]' || die "the header does not name the nodes present"
  [ "$(lines "$dir/sim.jsonl" access)" -eq 0 ] || die "the recorder's probes are in the hub's trace"
  within "trace diff" "$tool" trace diff "$trace" "$dir/sim.jsonl"
  [ "$status" -eq 0 ] || die "the two traces differ" ;;
*) die "no such case" ;;
esac
echo "recorder_hostile.sh $case: ok"
