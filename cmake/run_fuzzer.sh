#!/usr/bin/env bash
# Runs a fuzzer for a bounded time from the seed corpus and reports its
# executions and findings (also into WORKDIR/summary). New inputs go to
# WORKDIR, never into the seeds.
#
#   run_fuzzer.sh FUZZER SEEDS WORKDIR SECONDS MAX_LEN [DICTIONARY]
set -u
fuzzer=$1 seeds=$2 work=$3 seconds=$4 max_len=$5
dictionary=(${6:+-dict="$6"})
mkdir -p "$work/corpus" "$work/findings"
log=$work/fuzz.log
"$fuzzer" -max_total_time="$seconds" -max_len="$max_len" "${dictionary[@]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" >"$log" 2>&1
status=$?
grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|Done |stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' "$log"
findings=$(find "$work/findings" -type f | wc -l)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "$(basename "$fuzzer"): ${runs:-?} executions in $seconds s," \
    "$(find "$work/corpus" -type f | wc -l) inputs kept, $findings findings" | tee "$work/summary"
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    tail -n 60 "$log"
    exit 1
fi
