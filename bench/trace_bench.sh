#!/usr/bin/env bash
# What traces cost, measured side by side in one run:
#  - one exchange through the recorder against the same exchange without it,
#    and through the flight recorder (AMBRIX_RECORD_RING, keeping exchanges
#    in its ring file while none fails, so it writes nothing beside), on one
#    thread and on sixteen at once (best of five alternating runs each), as
#    what each adds to an exchange beside the targets it is held to: a line
#    per thread count, the run's wall time over all its exchanges;
#  - replaying a trace of 100 000 exchanges against serving them (fails
#    when replay takes three times as long).
#
#   trace_bench.sh BENCH RECORDER DIR
set -euo pipefail
bench=$1 recorder=$2 dir=$3
mkdir -p "$dir"
count=20000
best() { sort -n | head -1; }
# run WHAT COMMAND...: one run of the benchmark, its figure on standard
# output. A run is 20,000 exchanges or 100,000 served or replayed, under 2 s
# on two cores: one that has not ended within 60 s hangs, and fails the
# benchmark as that.
run() {
  local what=$1 status=0
  shift
  timeout 60 "$@" || status=$?
  [ "$status" -ne 124 ] || echo "trace_bench.sh: $what: no end within 60 s" >&2
  return "$status"
}

# One thread and sixteen, each exchange as one thread sees it.
for threads in 1 16; do
  n=$((count / threads))
  plain=() recorded=() ringed=()
  for round in 1 2 3 4 5; do
    plain+=("$(run "$n exchanges on $threads thread(s)" "$bench" $n $threads)")
    rm -f "$dir/bench.jsonl" "$dir/ring.jsonl" "$dir/ring.jsonl.ring"
    recorded+=("$(run "$n exchanges on $threads thread(s), recorded" env LD_PRELOAD="$recorder" AMBRIX_RECORD="$dir/bench.jsonl" "$bench" $n $threads)")
    ringed+=("$(run "$n exchanges on $threads thread(s), in the flight recorder" env LD_PRELOAD="$recorder" AMBRIX_RECORD="$dir/ring.jsonl" AMBRIX_RECORD_RING=1024 "$bench" $n $threads)")
  done
  p=$(printf '%s\n' "${plain[@]}" | best)
  r=$(printf '%s\n' "${recorded[@]}" | best)
  g=$(printf '%s\n' "${ringed[@]}" | best)
  [ "$(grep -c '"op":"ioctl"' "$dir/bench.jsonl")" -eq $((n * threads + 1)) ] ||
    { echo "trace_bench.sh: the recorder missed exchanges" >&2; exit 1; }
  [ ! -e "$dir/ring.jsonl" ] || { echo "trace_bench.sh: the flight recorder wrote with nothing failing" >&2; exit 1; }
  [ "$(stat -c %s "$dir/ring.jsonl.ring")" -eq $((4096 + 1024 * 576)) ] ||
    { echo "trace_bench.sh: the flight recorder made no ring file of 1024 slots" >&2; exit 1; }
  # The figures are per exchange as one thread sees it: over the thread
  # count, the run's wall time per exchange.
  awk -v p="$p" -v r="$r" -v g="$g" -v t=$threads 'function held(more, most) { return more <= most ? "met" : "NOT MET" }
  BEGIN {
    p /= 1000 * t; r /= 1000 * t; g /= 1000 * t
    printf "%2d thread(s), per exchange: no recorder %.2f us; flight recorder, nothing failing, %+.2f us (target +0.5: %s); recorder %+.2f us (target +3: %s)\n", t, p, g - p, held(g - p, 0.5), r - p, held(r - p, 3) }'
done

long=100000
rm -f "$dir/long.jsonl"
run "the recording of $long exchanges" env AMBRIX_SIM_RECORD="$dir/long.jsonl" "$bench" $long >/dev/null
# Best of three alternating runs each: a machine shared with other work
# slows single runs at random. Only a replay several times slower than
# serving (a matching that grows with the trace, say) fails.
served=() replayed=() totals=()
for round in 1 2 3; do
  served+=("$(run "$long exchanges served" "$bench" $long)")
  start=$(date +%s%N)
  replayed+=("$(run "$long exchanges replayed" env AMBRIX_SIM_REPLAY="$dir/long.jsonl" "$bench" $long 2>"$dir/replay.err")") ||
    { cat "$dir/replay.err" >&2; exit 1; }
  totals+=($(( ($(date +%s%N) - start) / 1000000 )))
  grep -q ", 0 divergences, 0 not asked for" "$dir/replay.err" || { cat "$dir/replay.err"; exit 1; }
done
s=$(printf '%s\n' "${served[@]}" | best)
r=$(printf '%s\n' "${replayed[@]}" | best)
t=$(printf '%s\n' "${totals[@]}" | best)
awk -v s="$s" -v r="$r" -v t="$t" -v n=$long 'BEGIN {
  printf "%d exchanges served: %.2f us each; replayed from their trace: %.2f us each (ratio %.2f); whole replay run, reading the trace included: %d ms\n", n, s / 1000, r / 1000, r / s, t
  if (r > 3 * s) { print "trace_bench.sh: replay is several times slower than serving" > "/dev/stderr"; exit 1 } }'
