#!/usr/bin/env bash
# apply --dry-run -o PLAN, then apply --expect PLAN, across processes that
# share one simulated hub: the plan's block is written only onto the block
# the dry run read; a colleague's apply in between makes it write nothing
# and name what changed; a tuning file saved again changes nothing of what
# the plan writes. And apply's verdict comes after the lines it contradicts.
#
#   apply_plan_test.sh WORKDIR TOOL [TOOL ARGUMENTS...]
#
# Needs AMBRIX_SIM_PRELOAD (the simulated hub, where no emulator stands
# between it and the tool).
. "$(dirname "$0")/../../tests/shell/helpers.sh"
begin_test work -- "$@"
need_simulated_hub
export AMBRIX_SIM_STATE=$PWD/hub.state

# hub_block FILE: the hub's block now, as 255 raw bytes.
hub_block() {
    hub read -o "$1"
    expect_status "read -o $1" 0
}

swipe_tuning 4 swipe.json
echo '{"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7,
  "mTopRight": {"mAmbientSelection": 3}, "mSwipeCount": 7}' >colleague.json

# A colleague applies between the dry run and the apply: the plan is refused
# with every member that differs, and the hub keeps the colleague's block.
hub apply swipe.json --dry-run -o swipe.plan
expect_status "dry run -o swipe.plan" 0
expect_text "dry run -o swipe.plan" swipe.plan '"format": "ambrix-ir-plan"'
expect_text "dry run -o swipe.plan" swipe.plan '"tuning": "swipe.json"'
hub apply colleague.json
expect_status "the colleague's apply, in another process" 0
hub_block colleagues.bin
hub apply --expect swipe.plan --verify
expect_status "apply --expect after the colleague's apply" 1
expect_text "apply --expect after the colleague's apply" err "/dev/kovish no longer holds the block the dry run of swipe.plan (swipe.json, planned at "
expect_text "apply --expect after the colleague's apply" err "nothing written"
expect_text "apply --expect after the colleague's apply" err "mTopRight.mAmbientSelection  13   0 -> 3"
expect_text "apply --expect after the colleague's apply" err "mSwipeCount                  201  0 -> 7"
expect_text "apply --expect after the colleague's apply" out ""
hub_block refused.bin
cmp -s colleagues.bin refused.bin || fail "apply --expect refused, yet the hub's block changed"

# Without the colleague: the plan's block is written and verified.
hub apply swipe.json --dry-run -o again.plan
expect_status "dry run -o again.plan" 0
# Its hex is the one encode --hex writes of the same set on the same block,
# which remembers the hub.
sed -n '/^the block that would be written:$/,$p' out | tail -n +2 >dry-run.hex
hub read --hex -o read-for-plan.hex
run encode swipe.json --base read-for-plan.hex --hex -o encoded.hex
expect_status "encode --hex of the dry run's set" 0
cmp -s dry-run.hex encoded.hex || fail "the dry run's hex is not encode's: $(diff dry-run.hex encoded.hex)"
hub apply --expect again.plan --verify -o written.bin
expect_status "apply --expect onto the block the dry run read" 0
expect_text "apply --expect" out "applied again.plan (swipe.json, planned at "
expect_text "apply --expect" out "mSwipeCount  201  7 -> 4"
expect_text "apply --expect" out "verified: the block read back from /dev/kovish is the block written"
hub_block applied.bin
cmp -s written.bin applied.bin || fail "the hub does not hold the block apply --expect wrote"
hub read
expect_text "after apply --expect" out "mSwipeCount                                        04"
expect_text "after apply --expect" out "mTopRight.mAmbientSelection                        03"

# The tuning file saved again after the dry run: the plan writes its own block.
swipe_tuning 9 swipe.json
hub apply swipe.json --dry-run -o nine.plan
swipe_tuning 12 swipe.json
hub apply --expect nine.plan
expect_status "apply --expect after swipe.json was saved again" 0
expect_text "apply --expect after swipe.json was saved again" out "mSwipeCount  201  4 -> 9"
hub read
expect_text "after swipe.json was saved again" out "mSwipeCount                                        09"

# A plan for another hub, or none at all, is refused before the hub is written.
sed 's/"hub": "kovish"/"hub": "stm401"/' nine.plan >stm401.plan
hub_block before-other.bin
hub apply --expect stm401.plan
expect_status "apply --expect of a plan for stm401" 1
expect_text "apply --expect of a plan for stm401" err "is for the stm401 hub, but the hub found is /dev/kovish; nothing written"
hub_block after-other.bin
cmp -s before-other.bin after-other.bin || fail "a plan for another hub changed the hub"
for case in "apply:apply needs TUNING, or --expect PLAN" \
    "apply swipe.json --expect nine.plan:TUNING excludes --expect" \
    "apply swipe.json --dry-run -o x.plan --hex:--hex: with --dry-run, -o writes a plan, which is JSON" \
    "apply --expect swipe.json:swipe.json: format: \"ambrix-ir-tuning\" is not \"ambrix-ir-plan\""; do
    words=${case%%:*} says=${case#*:}
    # The case's words are its arguments: split on purpose.
    hub $words
    expect_status "$words" 2
    expect_text "$words" err "$says"
done

# apply's verdict after the lines it contradicts, both streams on one pipe:
# a hub replayed from a recording whose read-back keeps a byte of its own.
AMBRIX_SIM_STATE= AMBRIX_SIM_RECORD=$PWD/applied.jsonl hub apply swipe.json
expect_status "the recorded apply" 0
sed '$ s/00","result":0}$/5a","result":0}/' applied.jsonl >kept.jsonl
cmp -s applied.jsonl kept.jsonl && die "the recording's last read-back was not changed: $(tail -n 1 applied.jsonl)"
AMBRIX_SIM_STATE= AMBRIX_SIM_REPLAY=$PWD/kept.jsonl LD_PRELOAD=$AMBRIX_SIM_PRELOAD \
    "${program[@]}" apply swipe.json 2>&1 </dev/null | cat >both
status=${PIPESTATUS[0]}
expect_status "apply with a read-back that differs" 1
applied=$(grep -n "^applied swipe.json to /dev/kovish" both | cut -d: -f1)
verdict=$(grep -n "the block read back is not the block written" both | cut -d: -f1)
[ -n "$applied" ] && [ -n "$verdict" ] && [ "$applied" -lt "$verdict" ] ||
    fail "the verdict is not after what apply changed: $(cat both)"
grep -q ": $" both && fail "the verdict ends in an empty line: $(cat both)"

finish
