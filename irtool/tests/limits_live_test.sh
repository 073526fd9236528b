#!/usr/bin/env bash
# Limits on the hub's readings, against the simulated hub: check --live and
# watch --limits at the edges of every rule (on a bound, one past it),
# while another process moves the readings; a sample that cannot be read;
# the verdict's header whole, its time fixed.
#
#   limits_live_test.sh WORKDIR TOOL [TOOL ARGUMENTS...]
#
# Needs AMBRIX_SIM_PRELOAD (the simulated hub, where no emulator stands
# between it and the tool).
. "$(dirname "$0")/../../tests/shell/helpers.sh"
begin_test work -- "$@"
need_simulated_hub
export SOURCE_DATE_EPOCH=1800000000 AMBRIX_SIM_STATE=hub.state

limits() { echo "{\"format\": \"ambrix-ir-limits\", \"formatVersion\": 1, $1}" >"$2"; }

swipe_tuning 4 swipe.json
hub apply swipe.json
expect_status "the hub's block" 0
grep -v '^register' hub.state >base.state

# state FILE A B [absent]: the hub as applied, its LED analytics reading
# mAmbientMinRead A and mAmbientMaxRead B (big-endian, two bytes each);
# "absent" takes the kovish node away, so that its reads fail.
state() {
    local file=$1 a=$2 b=$3
    if [ "${4:-}" = absent ]; then
        sed 's/^node kovish present/node kovish absent/' base.state
    else
        cat base.state
    fi >"$file"
    printf 'register kovish 0x50 %02x %02x %02x %02x' $((a >> 8)) $((a & 255)) $((b >> 8)) $((b & 255)) >>"$file"
    for _ in $(seq 20); do printf ' 00'; done >>"$file"
    echo >>"$file"
}
# put FILE: FILE as the hub's state, as another process saves it.
put() { cp "$1" hub.state.next && mv hub.state.next hub.state; }

# Bad input stops both commands before the hub is sampled (status 2).
echo '{"format": "ambrix-ir-limits", "formatVersion": 1, "readings": {"mStat": {"max": 1}}}' >bad.json
# NAME@MESSAGE@ARGUMENTS: the messages hold '|'.
while IFS='@' read -r name says arguments; do
    read -ra words <<<"$arguments"
    hub "${words[@]}"
    expect_status "$name" 2
    expect_text "$name" err "$says"
    expect_text "$name: nothing sampled" out ""
done <<'CASES'
watch --limits of a bad file@bad.json: "readings.mStat": unknown reading@watch --limits bad.json --count 2
check --live of a bad file@bad.json: "readings.mStat": unknown reading@check --live --limits bad.json
check --live with an input@--live checks the hub: give no BLOCK|TUNING@check --live swipe.json
check of nothing@give BLOCK|TUNING, or --live for the hub's block@check
a window without --live@--count requires --live@check swipe.json --count 3
check --live and a layout@--live excludes --hub@check --live --hub kovish
a window of no samples@--count: "0" is not a whole number from 1 up@check --live --count 0
CASES

# check --live on readings that hold still at 300: each rule on its bound
# passes, one past it fails with the one finding that says so. Samples
# 100 ms apart: a slow start on a loaded machine skips no deadline, so the
# first is sample 1.
state still.state 300 300
put still.state
while IFS='|' read -r name rule status says; do
    limits "\"readings\": {\"mAmbientMinRead\": $rule}" case.json
    hub check --live --limits case.json --count 3 --every 100ms
    expect_status "check --live: $name" "$status"
    if [ "$status" -eq 0 ]; then
        [ "$(tail -n 2 out)" = "no findings
conformity: PASS" ] || fail "check --live: $name: $(tail -n 4 out)"
    else
        [ "$(tail -n 4 out)" = "readings
  error   mAmbientMinRead: $says
1 error, 0 warnings
conformity: FAIL" ] || fail "check --live: $name: $(tail -n 4 out)"
    fi
done <<'CASES'
sample min on the bound|{"min": 300}|0|
sample min one past|{"min": 301}|1|sample 1 read 300, below the limits (301 or more)
sample max on the bound|{"max": 300}|0|
sample max one past|{"max": 299}|1|sample 1 read 300, above the limits (299 or less)
mean on both bounds|{"mean": {"min": 300, "max": 300}}|0|
mean min one past|{"mean": {"min": 301}}|1|the mean of 3 samples is 300, below the limits of the mean (301 or more)
mean max one past|{"mean": {"max": 299}}|1|the mean of 3 samples is 300, above the limits of the mean (299 or less)
spread on the bound|{"spread": {"max": 0}}|0|
spread min one past|{"spread": {"min": 1}}|1|the spread of 3 samples is 0 (300 to 300), below the limits of the spread (1 or more)
CASES
limits '"readings": {"mAmbientMinRead": {"max": 299, "severity": "warning"}}' case.json
hub check --live --limits case.json --count 3 --every 10ms
expect_status "check --live: a warning passes" 0
[ "$(tail -n 2 out)" = "0 errors, 1 warning
conformity: PASS" ] || fail "check --live: a warning: $(tail -n 4 out)"

# The header, whole: limits and note, rules applied, the hub and its
# firmware, the time, the block's digest, the window.
limits '"note": "bench hub, week 1", "mSwipeCount": {"max": 3},
        "readings": {"mAmbientMinRead": {"min": 1, "mean": {"max": 400}}, "mAmbientMaxRead": {"spread": {"max": 9}}}' head.json
hub read -o block.bin
hub check --live --limits head.json --count 2 --every 10ms
expect_status "check --live: a member over its limit" 1
cat >want <<EOF
check /dev/kovish: the block as read, version 7, aligned layout (kovish)
limits:   head.json: bench hub, week 1
rules:    applied 1 member, 1 sample, 1 mean, 1 spread
hub:      /dev/kovish, firmware 33
time:     2027-01-15T08:00:00Z
block:    sha256 $(sha256sum <block.bin | cut -c 1-64)
readings: 2 samples every 10ms
globals
  error   mSwipeCount: 4 is above the limits (3 or less)
1 error, 0 warnings
conformity: FAIL
EOF
# A loaded machine may skip a deadline of a 10 ms window; the verdict says so.
sed 's/^\(readings: 2 samples every 10ms\), [0-9]* deadlines skipped$/\1/' out >shown
diff want shown >header.diff || fail "check --live: the verdict with its header: $(cat header.diff)"
hub check --live --limits head.json --count 2 --every 10ms --json
python3 - out >json.err 2>&1 <<'PY' || fail "check --live --json: $(cat json.err)"
import json, sys
report = json.load(open(sys.argv[1]))
checked = report["checked"]
assert checked["hub"] == "/dev/kovish, firmware 33", checked["hub"]
assert checked["applied"] == {"member": 1, "sample": 1, "mean": 1, "spread": 1}, checked["applied"]
assert checked["readings"].startswith("2 samples every 10ms"), checked["readings"]
assert [(f["member"], f["rule"], f["value"], f["bound"]) for f in report["findings"]] == [
    ("mSwipeCount", "max", 4, 3)], report["findings"]
PY

# watch_while LIMITS WANT STATE...: watch --limits LIMITS, one sample per
# STATE 400 ms apart, the hub put to the first STATE before it starts and
# to each next one by this shell, another process, after each sample it
# shows. WANT is what the samples read, "N:mAmbientMinRead" or "N:failed"
# each; false when they read otherwise (a state put after its deadline on
# a loaded machine), for the caller to try again.
watch_while() {
    local rules=$1 want=$2 watcher sample=0
    shift 2
    put "$1"
    shift
    LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" watch --limits "$rules" --count $(($# + 1)) \
        --every 400ms >watch.out 2>watch.err </dev/null &
    watcher=$!
    for next in "$@"; do
        sample=$((sample + 1))
        await 20 "watch shows sample $sample" holds watch.out 1 "sample=$sample " || break
        put "$next"
    done
    wait "$watcher"
    status=$?
    read_=$(awk '/^t=/ { v = ""; for (i = 1; i <= NF; i++) { if ($i ~ /^sample=/) s = substr($i, 8);
                 if ($i ~ /^mAmbientMinRead=/) v = substr($i, 17); if ($i == "failed:") v = "failed" }
                 printf "%s:%s ", s, v }' watch.out)
    [ "$read_" = "$want " ]
}
# watch_until_read LIMITS WANT STATE...: watch_while, up to three times.
watch_until_read() {
    local try
    for try in 1 2 3; do
        watch_while "$@" && return 0
    done
    fail "watch --limits $1: the samples read $read_, not $2: $(cat watch.err)"
    return 1
}

# Readings moving through 10, 20, 30, 40: the lowest, the highest, the
# mean (25) and the spread (30) of the window, each on its bound and one
# past it.
for value in 10 20 30 40; do state "moving-$value.state" "$value" "$value"; done
moving=(moving-10.state moving-20.state moving-30.state moving-40.state)
limits '"readings": {"mAmbientMinRead": {"min": 10, "max": 40, "mean": {"min": 25, "max": 25},
                                         "spread": {"min": 30, "max": 30}}}' edges.json
if watch_until_read edges.json "1:10 2:20 3:30 4:40" "${moving[@]}"; then
    expect_status "watch --limits on every bound" 0
    [ "$(tail -n 2 watch.out)" = "no findings
conformity: PASS" ] || fail "watch --limits on every bound: $(tail -n 6 watch.out)"
fi
limits '"readings": {"mAmbientMinRead": {"min": 11, "mean": {"min": 26}, "spread": {"min": 31}},
                     "mAmbientMaxRead": {"max": 39, "mean": {"max": 24}, "spread": {"max": 29}}}' past.json
if watch_until_read past.json "1:10 2:20 3:30 4:40" "${moving[@]}"; then
    expect_status "watch --limits one past every bound" 1
    cat >want <<'EOF'
readings
  error   mAmbientMinRead: sample 1 read 10, below the limits (11 or more)
  error   mAmbientMinRead: the mean of 4 samples is 25, below the limits of the mean (26 or more)
  error   mAmbientMinRead: the spread of 4 samples is 30 (10 to 40), below the limits of the spread (31 or more)
  error   mAmbientMaxRead: sample 4 read 40, above the limits (39 or less)
  error   mAmbientMaxRead: the mean of 4 samples is 25, above the limits of the mean (24 or less)
  error   mAmbientMaxRead: the spread of 4 samples is 30 (10 to 40), above the limits of the spread (29 or less)
6 errors, 0 warnings
conformity: FAIL
EOF
    tail -n 9 watch.out | diff want - >past.diff || fail "watch --limits one past every bound: $(cat past.diff)"
fi

# A sample that cannot be read fails the verdict, which names it, though
# every sample read keeps the limits.
state gone.state 10 10 absent
limits '"readings": {"mAmbientMinRead": {"max": 40}}' read.json
if watch_until_read read.json "1:10 2:failed 3:failed" moving-10.state gone.state gone.state; then
    expect_status "watch --limits with failed samples" 1
    failed=$(tail -n 3 watch.out | head -n 1)
    [[ $failed == "  error   2 of 3 samples could not be read; the first, sample 2: /dev/kovish"* ]] ||
        fail "watch --limits with failed samples: $(tail -n 4 watch.out)"
    [ "$(tail -n 2 watch.out)" = "1 error, 0 warnings
conformity: FAIL" ] || fail "watch --limits with failed samples: $(tail -n 4 watch.out)"
fi

finish
