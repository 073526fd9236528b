#!/usr/bin/env bash
# One simulated hub shared by processes running at the same time: under
# AMBRIX_SIM_STATE a running watch takes the file another process put in
# place, says once that a bad one does not read and goes on with what it
# had, and apply --watch does not take its own saves for another process's
# change, while it does take a second process's apply.
#
#   state_follow_test.sh WORKDIR TOOL [TOOL ARGUMENTS...]
#
# Needs AMBRIX_SIM_PRELOAD (the simulated hub, where no emulator stands
# between it and the tool).
. "$(dirname "$0")/../../tests/shell/helpers.sh"
begin_test work -- "$@"
need_simulated_hub
followed="changed by another process; the simulated hub takes its state"
kept="the simulated hub keeps the state it had"

# follow WHAT COUNT TEXT FILE: waits until FILE holds TEXT COUNT times. Each
# is a sample or two, or an apply, after a save: well under a second even
# under the sanitizers on a busy two-core machine; 20 s is the ceiling.
follow() {
    await 20 "$1: $4 holds $2 x $3" holds "$4" "$2" "$3" || echo "$4: $(tail -c 400 "$4")" >&2
}

# put STATE HOW LINE...: STATE's node and block lines and LINEs, saved as
# another process would: HOW is "rename" (written beside STATE and renamed
# over it) or "in-place" (written over STATE's own bytes, no fewer of them).
put() {
    local state=$1 how=$2
    shift 2
    { grep -v '^register' "$state"; printf '%s\n' "$@"; } >"$state.next" || exit 2
    if [ "$how" = rename ]; then
        mv "$state.next" "$state"
    else
        cat "$state.next" 1<>"$state" && rm "$state.next"
    fi
}
# The analytics register with its last byte (mBottomRightMaxRead) as given.
analytics() {
    echo "register kovish 0x50 01 00 ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 $1"
}

# A watch follows the file replaced and rewritten in place, and keeps its
# state over a bad one. It runs until it has seen the last save and is
# interrupted, however long the saves take to come on a loaded machine; a
# minute at most, should the test die before it.
swipe_tuning 4 swipe.json
AMBRIX_SIM_STATE=shared.state hub apply swipe.json
expect_status "the first save" 0
bad_line=$(($(grep -vc '^register' shared.state) + 1))
AMBRIX_SIM_STATE=shared.state LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" \
    watch --every 20ms --for 60s --csv watch.csv >watch.out 2>watch.err </dev/null &
watcher=$!
follow "watch starts" 3 "sample=" watch.out
put shared.state rename "$(analytics 2a)"
follow "watch of the first replacement" 1 "mBottomRightMaxRead=42 " watch.out
put shared.state rename "register kovish 0x50 01 zz"
follow "watch after the bad replacement" 1 "$kept" watch.err
seen=$(grep -c "sample=" watch.out)
follow "watch after the bad replacement" $((seen + 3)) "sample=" watch.out
inode=$(stat -c %i shared.state)
put shared.state in-place "$(analytics 63)"
[ "$(stat -c %i shared.state)" = "$inode" ] || fail "the rewrite in place made another file"
follow "watch of the last replacement" 1 "mBottomRightMaxRead=99 " watch.out
kill -INT "$watcher"
wait "$watcher"
status=$?
expect_status "watch under a replaced state file" 0
expect_text "the bad replacement" watch.err \
    "libambrix_sim: AMBRIX_SIM_STATE=shared.state: line $bad_line: expects a byte as two hex digits, not \"zz\"; $kept"
[ "$(grep -c "$kept" watch.err)" -eq 1 ] || fail "the bad replacement said more than once: $(cat watch.err)"
[ "$(grep -c "$followed" watch.err)" -eq 2 ] || fail "watch did not take two replacements: $(cat watch.err)"
# The samples in order: none before the first replacement, 42 until the
# last one (through the bad one), 99 after it; never back.
column=$(head -n 1 watch.csv | tr , '\n' | grep -nx mBottomRightMaxRead | cut -d: -f1)
runs=$(tail -n +2 watch.csv | cut -d, -f"$column" | uniq | tr '\n' ' ')
[ "$runs" = "0 42 99 " ] || fail "watch --csv: mBottomRightMaxRead went $runs, expected 0 42 99"
samples=$(grep -c "sample=" watch.out)
[ "$(wc -l <watch.csv)" -eq $((samples + 1)) ] ||
    fail "watch --csv has $(wc -l <watch.csv) lines for $samples samples shown"

# apply --watch saves at each apply and takes none of them for another
# process's change; a second process's apply in between is what the next
# one starts from.
swipe_tuning 5 live.json
AMBRIX_SIM_STATE=live.state LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" apply --watch live.json \
    >apply.out 2>apply.err </dev/null &
applier=$!
follow "apply --watch" 1 "watching live.json" apply.out
# A save within the file system's clock tick of the last would look unsaved.
sleep 0.05
swipe_tuning 6 live.json
follow "apply --watch" 2 "watching live.json" apply.out
swipe_tuning 7 other.json
AMBRIX_SIM_STATE=live.state hub apply other.json
expect_status "a second process's apply" 0
expect_text "a second process's apply" out "mSwipeCount  201  6 -> 7"
swipe_tuning 9 live.json
follow "apply --watch" 3 "watching live.json" apply.out
kill -INT "$applier"
wait "$applier"
status=$?
expect_status "apply --watch ended by SIGINT" 0
expect_text "apply --watch" apply.out "mSwipeCount  201  5 -> 6"
expect_text "apply --watch after a second process's apply" apply.out "mSwipeCount  201  7 -> 9"
[ "$(grep -c "$followed" apply.err)" -eq 1 ] ||
    fail "apply --watch took other than the one outside save: $(grep -F libambrix_sim apply.err)"

finish
