#!/usr/bin/env bash
# A replay of a trace that holds several processes (a merge) serves one
# process, the one AMBRIX_SIM_REPLAY_PID names, and refuses without it,
# naming the processes, never serving them mixed.
#
#   replay_processes.sh WORKDIR EXCHANGE-LOOP TOOL [TOOL ARGUMENTS...]
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work loop -- "$@"
export AMBRIX_SIM_NODES=kovish,stml0xx

# Two processes, one of 3 requests and one of 5, merged.
AMBRIX_SIM_RECORD=$PWD/three.jsonl "$loop" 3 >/dev/null || die "cannot record"
AMBRIX_SIM_RECORD=$PWD/five.jsonl "$loop" 5 >/dev/null || die "cannot record"
pid_of() { sed -n '1s/.*"pid":\([0-9]*\).*/\1/p' "$1"; }
three=$(pid_of three.jsonl) five=$(pid_of five.jsonl)
[ -n "$three" ] && [ -n "$five" ] && [ "$three" != "$five" ] || die "no two processes: $three, $five"
run trace merge three.jsonl five.jsonl -o both.jsonl
expect_status "merge" 0
low=$((three < five ? three : five)) high=$((three < five ? five : three))

# AMBRIX_SIM_REPLAY_PID | exit status | what stderr says
for case in "|2|the trace holds the exchanges of processes $low, $high; AMBRIX_SIM_REPLAY_PID=N serves those of one" \
            "$three|0|both.jsonl: 4 of 4 events served, 0 divergences, 0 not asked for" \
            "$five|0|both.jsonl: 6 of 6 events served, 0 divergences, 0 not asked for" \
            "1|2|AMBRIX_SIM_REPLAY_PID=1: the trace holds no exchange of that process (it holds $low, $high)" \
            "12x|2|AMBRIX_SIM_REPLAY_PID=12x is not a process id"; do
  IFS='|' read -r chosen want said <<<"$case"
  AMBRIX_SIM_REPLAY=both.jsonl AMBRIX_SIM_REPLAY_PID=$chosen "$loop" "$([ "$chosen" = "$five" ] && echo 5 || echo 3)" \
    >out 2>err
  status=$?
  expect_status "replay, process '$chosen'" "$want"
  expect_text "replay, process '$chosen'" err "$said"
done
# A trace of one process is served without the option.
AMBRIX_SIM_REPLAY=three.jsonl "$loop" 3 >out 2>err
status=$?
expect_status "replay of one process" 0
expect_text "replay of one process" err "4 of 4 events served, 0 divergences, 0 not asked for"
finish
