#!/usr/bin/env bash
# The tuning loop across processes, with the simulated hub preloaded:
# AMBRIX_SIM_STATE keeps the hub from one process to the next (apply, then
# read), refuses a state file it cannot read, and feeds watch's registers;
# apply --watch applies each save and keeps the last good set.
#
#   hub_loop_test.sh WORKDIR TOOL [TOOL ARGUMENTS...]
#
# Needs AMBRIX_SIM_PRELOAD (the simulated hub, where no emulator stands
# between it and the tool) and xmllint.
. "$(dirname "$0")/../../tests/shell/helpers.sh"
begin_test work -- "$@"
need_simulated_hub

# One hub across processes: what apply wrote, the next read sees.
swipe_tuning 4 swipe.json
AMBRIX_SIM_STATE=hub.state hub apply swipe.json
expect_status "apply with a state file" 0
AMBRIX_SIM_STATE=hub.state hub read
expect_text "read in the next process" out "mSwipeCount                                        04"
expect_text "the state file" hub.state "ambrix-sim-state 1"
[ "$(stat -c %a hub.state)" = 600 ] || fail "the state file is not 0600: $(stat -c %a hub.state)"
ls hub.state.* >/dev/null 2>&1 && fail "a temporary state file was left: $(ls hub.state.*)"
hub read
expect_text "read without a state file" out "mSwipeCount                                        00"

# A state file named by a symlink is written through it, as -o writes: the
# link stays a link and the file it leads to takes the state, through a
# relative link in another folder and through a link to that link.
mkdir real links
cp hub.state real/target.state
ln -s ../real/target.state links/relative.state
ln -s "$PWD/links/relative.state" twice.state
ln -s real/absent.state dangling.state
for case in "links/relative.state:6" "twice.state:7"; do
    link=${case%%:*} count=${case#*:}
    swipe_tuning "$count" linked.json
    AMBRIX_SIM_STATE=$link hub apply linked.json
    expect_status "apply with the state file a symlink: $link" 0
    [ -L "$link" ] || fail "AMBRIX_SIM_STATE=$link: the symlink was replaced by a file"
    AMBRIX_SIM_STATE=real/target.state hub read
    expect_text "the target of $link" out "mSwipeCount                                        0$count"
done
if compgen -G 'real/target.state.*' >/dev/null || compgen -G 'links/*.state.*' >/dev/null ||
    compgen -G 'twice.state.*' >/dev/null; then
    fail "a temporary state file was left"
fi
AMBRIX_SIM_STATE=dangling.state hub apply linked.json
expect_text "a dangling symlink as the state file" err \
    "libambrix_sim: AMBRIX_SIM_STATE=dangling.state: cannot write through a dangling symlink: No such file or directory"
[ -L dangling.state ] && [ ! -e real/absent.state ] || fail "the dangling symlink was written through"

# The registers of the state file are what watch reads.
{
    grep -v '^register' hub.state
    echo "register kovish 0x50 01 00 ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2a"
    echo "register kovish 0x11 03 00 00 00 10"
} >readings.state
AMBRIX_SIM_STATE=readings.state hub watch --every 10ms --count 2 --svg chart.svg --csv chart.csv
expect_status "watch of saved registers" 0
expect_text "watch of saved registers" out "mAmbientMinRead=256 mAmbientMaxRead=65535 "
expect_text "watch of saved registers" out "mBottomRightMaxRead=42 mState=3 mOffTime=16 "
# Samples keep fixed deadlines, and one a whole interval late skips those it
# missed, which a loaded machine makes happen at 10 ms: the last of the two
# samples is sample=2, or a later one with the deadlines skipped counted.
last=$(sed -n 's/.* sample=\([0-9]*\) .*/\1/p' out | tail -n 1)
[ "$(grep -c ' sample=' out)" -eq 2 ] || fail "watch --count 2: $(cat out)"
if [ "${last:-0}" -ne 2 ]; then
    [ "${last:-0}" -gt 2 ] && grep -q "$((last - 2)) deadlines skipped" err ||
        fail "watch of saved registers: last sample ${last:-missing}, skips not counted: $(cat out err)"
fi
xmllint --noout chart.svg || fail "watch --svg is not well-formed XML"
[ "$(wc -l <chart.csv)" -eq 3 ] || fail "watch --csv: $(cat chart.csv)"

# A state file the hub cannot read stops the process before it starts.
mkdir folder.state
printf 'ambrix-sim-state 1\nnode kovish present firmware 33\n' >short.state
printf 'hub: kovish\n' >other.state
for case in "short.state:line 2: no node line for stm401" \
    "other.state:line 1: is not \"ambrix-sim-state 1\": a simulated hub's state file starts with it; found \"hub:\"" \
    "folder.state:not a regular file"; do
    file=${case%%:*} says=${case#*:}
    AMBRIX_SIM_STATE=$file hub versions
    expect_status "AMBRIX_SIM_STATE=$file" 2
    expect_text "AMBRIX_SIM_STATE=$file" err "libambrix_sim: AMBRIX_SIM_STATE=$file: $says; the simulated hub does not start"
    expect_text "AMBRIX_SIM_STATE=$file" out ""
done

# apply --watch: each save applied, a save that does not read refused and
# the hub left with the set applied last, Ctrl-C the end.
swipe_tuning 5 live.json
AMBRIX_SIM_STATE=live.state LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" apply --watch live.json \
    >watch.out 2>watch.err </dev/null &
watcher=$!
# Each "watching" line: apply --watch has applied and waits for the next
# save. An apply and a reading take well under a second even under the
# sanitizers on a busy two-core machine: 20 s is the ceiling.
await 20 "apply --watch applies live.json once" holds watch.out 1 "watching live.json"
# A save within the file system's clock tick of the last would look unsaved.
sleep 0.05
swipe_tuning 9 live.json
await 20 "apply --watch applies the save of live.json" holds watch.out 2 "watching live.json"
echo '{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, "mSwipeCont": 1}' >live.json
await 20 "apply --watch refuses the bad save of live.json" holds watch.out 3 "watching live.json" ||
    echo "apply --watch said: $(cat watch.out watch.err)" >&2
kill -INT "$watcher"
wait "$watcher"
status=$?
expect_status "apply --watch ended by SIGINT" 0
expect_text "apply --watch" watch.out "mSwipeCount  201  0 -> 5"
expect_text "apply --watch" watch.out "mSwipeCount  201  5 -> 9"
expect_text "apply --watch" watch.out "readings: mAmbientMinRead=0 "
expect_text "apply --watch" watch.err "mSwipeCont"
expect_text "apply --watch" watch.err "the hub keeps the set applied last"
AMBRIX_SIM_STATE=live.state hub read
expect_text "after apply --watch" out "mSwipeCount                                        09"

finish
