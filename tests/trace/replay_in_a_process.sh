#!/usr/bin/env bash
# The replaying hub in real processes: only a process that asks the hub
# anything reads the trace and reports; the report keeps its counts whatever
# the trace's path; seeding holds while the hub records. (How fast keyed
# replay finds its answers is replay_keyed_speed.sh, a timing test.)
#
#   replay_in_a_process.sh WORKDIR SIM-PRELOAD EXCHANGE-LOOP BAD-TRACE
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work preload loop bad -- "$@"
export AMBRIX_SIM_NODES=kovish,stml0xx

# A trace of many identical requests, as a service polling the hub makes:
# an open, then the requests.
events=2000
AMBRIX_SIM_RECORD=$PWD/long.jsonl "$loop" "$events" >/dev/null || { echo "cannot record" >&2; exit 2; }

# A wrapper shell and a timer around the program: one report, the program's.
LD_PRELOAD=$preload AMBRIX_SIM_REPLAY=long.jsonl sh -c "$loop 3 >/dev/null; /bin/true" 2>err
reports=$(grep -c "events served" err)
[ "$reports" -eq 1 ] || fail "a wrapper with one program: $reports reports: $(head -c 400 err)"
grep -q "4 of $((events + 1)) events served" err || fail "the program's report: $(head -c 300 err)"

# A bad trace stops the process that asks the hub, not the ones around it.
LD_PRELOAD=$preload AMBRIX_SIM_REPLAY=$bad sh -c "/bin/true; echo the wrapper went on" >out 2>err
status=$?
[ "$status" -eq 0 ] || fail "a wrapper that asks the hub nothing: exit $status: $(head -c 300 err)"
grep -q "the wrapper went on" out || fail "the wrapper stopped"
[ -s err ] && fail "a wrapper that asks the hub nothing said: $(head -c 300 err)"
LD_PRELOAD=$preload AMBRIX_SIM_REPLAY=$bad sh -c "$loop 1; echo the wrapper went on" >out 2>err
grep -q "the simulated hub does not start" err || fail "the program was not stopped: $(head -c 300 err)"
grep -q "the wrapper went on" out || fail "the wrapper stopped with its program"

# A long path: the report still ends with its counts.
deep=$PWD
for i in 1 2 3 4 5 6; do
  deep=$deep/$(printf 'd%.0s' $(seq 100))
done
mkdir -p "$deep" && cp long.jsonl "$deep/long.jsonl"
AMBRIX_SIM_REPLAY=$deep/long.jsonl "$loop" 2 >/dev/null 2>err
grep -q "long.jsonl: 3 of $((events + 1)) events served, 0 divergences, $((events - 2)) not asked for$" err ||
  fail "the report of a long path: $(tail -c 200 err)"

# Seeding while recording: the hub starts from the recorded state, and the
# new trace shows it.
sed -E 's/("name":"GET_VERSION".*"result":)[0-9]+/\1 91/' long.jsonl | sed 's/: 91/:91/' | head -n 5 >seed.jsonl
AMBRIX_SIM_REPLAY=seed.jsonl AMBRIX_SIM_REPLAY_MODE=seed AMBRIX_SIM_RECORD=$PWD/seeded.jsonl "$loop" 1 >out 2>err
grep -q "version 91" out || fail "seeding while recording: the hub answered $(cat out) $(head -c 300 err)"
grep -q '"name":"GET_VERSION".*"result":91' seeded.jsonl || fail "the recording does not show the seeded version"

finish
