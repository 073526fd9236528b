#!/usr/bin/env bash
# The tuning loop without a hub: check against limits, blocks and tuning
# sets taken out of traces, files that remember their hub, many inputs side
# by side, the forms encode writes, and the pictures of values.
#
#   loop_test.sh WORKDIR GOLDEN-TRACES-DIR TOOL [TOOL ARGUMENTS...]
. "$(dirname "$0")/../../tests/shell/helpers.sh"
begin_test work golden -- "$@"

head='"format": "ambrix-ir-tuning", "formatVersion": 1'
tuning() { echo "{$head, $1}" >"$2"; }
limits() { echo "{\"format\": \"ambrix-ir-limits\", \"formatVersion\": 1, $1}" >"$2"; }

# expect_refused NAME MESSAGE ARGS...: exit status 2, the message, nothing
# on standard output, no case.out written.
expect_refused() {
    local name=$1 message=$2
    shift 2
    rm -f case.out case.out.*
    run "$@"
    expect_status "$name" 2
    expect_text "$name" err "$message"
    [ -s out ] && fail "$name: printed on standard output: $(head -c 200 out)"
    [ -e case.out ] && fail "$name: output file written"
    compgen -G 'case.out.*' >/dev/null && fail "$name: temporary file left"
}

# Every block a golden trace carried: trace tuning at that exchange, then
# encode with no --hub, gives the very block trace block takes out.
for trace in "$golden"/scenario-*.jsonl; do
    seqs=$(grep -o '"seq":[0-9]*,[^}]*"name":"IR_CONFIG_[GS]ET"[^}]*"result":0' "$trace" |
           sed 's/"seq":\([0-9]*\),.*/\1/')
    [ -n "$seqs" ] || fail "$trace: no block exchanges found"
    for seq in $seqs; do
        run trace block "$trace" "$seq" -o traced.bin
        expect_status "trace block $seq" 0
        run trace tuning "$trace" --at "$seq" -o held.json
        expect_status "trace tuning --at $seq" 0
        run encode held.json -o encoded.bin
        expect_status "encode of trace tuning --at $seq" 0
        cmp -s traced.bin encoded.bin || fail "${trace##*/}#$seq: encode of trace tuning differs from the traced block"
        run decode "$trace#$seq" --json
        cmp -s out held.json || fail "${trace##*/}#$seq: decode FILE#SEQ --json is not trace tuning --at $seq"
    done
done
trace=$golden/scenario-x86_64.jsonl

e=expect_refused
$e "FILE# without a number" 'not FILE#SEQ' decode "$trace#"
$e "FILE#0" 'not FILE#SEQ' decode "$trace#0"
$e "FILE#x" 'not FILE#SEQ' diff "$trace#x" "$trace#8"
# Every place a sequence number is read takes the same spellings: these none.
for seq in -1 +8 " 8" 0x8 0 ""; do
    said="\"$seq\" is not a sequence number (decimal digits; sequence numbers start at 1"
    $e "FILE#$seq" 'not FILE#SEQ' decode "$trace#$seq"
    $e "trace block SEQ $seq" "SEQ: $said" trace block "$trace" "$seq" -o case.out
    $e "trace cut --from $seq" "--from: $said" trace cut "$trace" --from "$seq" -o case.out
    $e "trace cut --to $seq" "--to: $said" trace cut "$trace" --from 1 --to "$seq" -o case.out
    $e "trace tuning --at $seq" "--at: $said" trace tuning "$trace" --at "$seq" -o case.out
done
$e "no such exchange" 'no event 9999; the trace has' decode "$trace#9999"
$e "not a block exchange" '#4: GET_VERSION on /dev/kovish, not an IR_CONFIG_GET or IR_CONFIG_SET' decode "$trace#4"
$e "a failed read" 'failed (result -1), no block went through it' trace block "$trace" 46 -o case.out
$e "missing trace" 'missing.jsonl' decode missing.jsonl#8
$e "--at past the end" '--at 100000 is past the end' trace tuning "$trace" --at 100000 -o case.out
# Traces are read from regular files: - is refused by every command that reads one.
for args in "show -" "diff - $trace" "diff $trace -" "block - 8 -o case.out" "tuning - -o case.out" \
    "export - --perfetto -o case.out" "cut - --from 1 -o case.out" "merge $trace - -o case.out" \
    "renumber - -o case.out" "stats -" "ring - -o case.out"; do
    read -ra words <<<"$args"
    $e "trace $args" '-: traces are read from regular files, not from standard input; save it to a file first' \
        trace "${words[@]}" </dev/null
done
echo '{"format":"ambrix-trace","version":1}' >bad.jsonl
$e "a trace that does not read" 'bad.jsonl' trace tuning bad.jsonl -o case.out

# Files that remember their hub; a raw block still needs --hub.
run trace block "$trace" 8 --hex -o kovish.hex
expect_text "hex remembers the hub" kovish.hex "; version 7, aligned layout, hub kovish"
run decode kovish.hex
expect_status "decode of hex with a hub" 0
expect_text "decode of hex with a hub" out "version 7, aligned layout (kovish)"
run trace block "$trace" 8 -o kovish.bin
# decode --json keeps the hub wherever it is known, and names none where it is not.
for case in "kovish.hex:kovish" "$trace#8:kovish" "kovish.bin --hub kovish:kovish" \
    "kovish.bin --layout aligned:"; do
    read -ra words <<<"${case%:*}"
    run decode "${words[@]}" --json
    expect_status "decode ${case%:*} --json" 0
    if [ -n "${case##*:}" ]; then
        expect_text "decode ${case%:*} --json" out "\"hub\": \"${case##*:}\","
    else
        grep -q '"hub"' out && fail "decode ${case%:*} --json names a hub nobody gave: $(grep '"hub"' out)"
    fi
done
$e "raw block without --hub" 'needs --layout packed' decode kovish.bin
$e "hub contradicts --hub" 'the file says the aligned layout, but --hub stm401 says packed' decode kovish.hex --hub stm401
sed '1s/hub kovish/hub stm401/' kovish.hex >liar.hex
$e "hex whose layout and hub disagree" 'a version 7 block of stm401 has the packed layout' decode liar.hex
sed '1s/version 7/version 6/' kovish.hex >liar.hex
$e "hex whose version is not byte 1" 'says version 6, but byte 1 is 7' decode liar.hex
sed '1s/hub kovish/hub kovsih/' kovish.hex >liar.hex
$e "hex with an unknown word" '"hub kovsih" is not' decode liar.hex
tuning '"tuningVersion": 7, "hub": "kovish", "note": "bench 3, after the cover change", "mSwipeCount": 4' hub.json
run encode hub.json -o hub.bin
expect_status "encode of a tuning file with its hub" 0
run decode hub.bin --hub kovish
expect_text "the hub's layout was used" out "   201      1  mSwipeCount"
tuning '"tuningVersion": 7, "hub": "kovsih"' case.json
$e "unknown hub" 'hub: "kovsih" is not a hub (stm401 or kovish); did you mean kovish?' encode case.json -o case.out
tuning '"tuningVersion": 7, "note": 3' case.json
$e "a note that is not text" 'note: 3 is a number; a note is a string' encode case.json --hub kovish -o case.out

# encode's forms; the Java statements set every member to the block's value.
tuning '"tuningVersion": 7, "mTopRight": {"mAmbientOffsetHP": "0x0120"}, "mSwipeCount": 4' swipe.json
run encode swipe.json --hub kovish --format c-array -o swipe.c
expect_text "c-array" swipe.c "static const unsigned char ir_config_block[255] = {"
[ "$(grep -o '0x[0-9a-f][0-9a-f]' swipe.c | wc -l)" -eq 255 ] || fail "c-array: not 255 bytes"
run encode swipe.json --hub kovish -o swipe.bin
[ "$(grep -o '0x[0-9a-f][0-9a-f],' swipe.c | tr -d ',\n' | sed 's/0x//g')" = "$(xxd -p swipe.bin | tr -d '\n')" ] ||
    fail "c-array: bytes differ from the raw block"
run encode swipe.json --hub kovish --format java -o swipe.java
expect_text "java" swipe.java "Tuning7.IRTuningParameters params = new Tuning7.IRTuningParameters();"
expect_text "java" swipe.java "params.mTopRight.mAmbientOffsetHP = 288;"
expect_text "java" swipe.java "params.mSwipeCount = 4;"
[ "$(grep -c '^params\.' swipe.java)" -eq 115 ] || fail "java: not one statement per member"
$e "unknown form" 'java' encode swipe.json --hub kovish --format jave -o case.out
$e "--format with --hex" 'excludes' encode swipe.json --hub kovish --format raw --hex -o case.out

# check: structural findings, limits, severities, groups, the verdict.
limits '"channels": {"mAmbientOffsetHP": {"max": 256}},
        "mSwipeCount": {"min": 1, "max": 3, "severity": "warning"},
        "mSwipeHighThreshold": {"min": 100},
        "order": [{"low": "mSwipeFastLevel1Threshold", "high": "mSwipeFastLevel2Threshold"}]' team.json
run check swipe.json --limits team.json
expect_status "check: an error fails" 1
[ "$(tail -n 1 out)" = "conformity: FAIL" ] || fail "check: last line $(tail -n 1 out)"
expect_text "check: the limit" out "error   mTopRight.mAmbientOffsetHP: 288 is above the limits (256 or less)"
expect_text "check: a warning" out "warning mSwipeCount: 4 is above the limits (1 to 3)"
expect_text "check: members left as the base has them" out "mBottomLeft
  warning 22 of 22 members not given"
awk '/^[a-zA-Z]+$/ { print $1 }' out | tr '\n' ' ' >groups
[ "$(cat groups)" = "mTopRight mBottomLeft mBottomRight mBottomBoth globals " ] ||
    fail "check: groups not by channel then globals: $(cat groups)"
run check swipe.bin --hub kovish --limits team.json
expect_text "check of a block: the order" out "mSwipeFastLevel1Threshold: 0 is not below mSwipeFastLevel2Threshold (0)"
expect_text "check of a block: the minimum" out "mSwipeHighThreshold: 0 is below the limits (100 or more)"
limits '"mSwipeCount": {"max": 3, "severity": "warning"}' warn.json
run check swipe.bin --hub kovish --limits warn.json
expect_status "check: warnings pass" 0
[ "$(tail -n 1 out)" = "conformity: PASS" ] || fail "check: warnings only: $(tail -n 1 out)"
tuning '"tuningVersion": 7, "mSwipeCount": 300' misfit.json
run check misfit.json
expect_status "check: a misfit fails" 1
expect_text "check: a misfit" out "mSwipeCount: 300 does not fit its 1-byte field (0 to 255); only --truncate writes it"
{ printf '00 05'; for i in $(seq 253); do printf ' 00'; done; } >v5.hex
run check v5.hex
expect_status "check: unknown version" 1
expect_text "check: unknown version" out "version 5 is not a known tuning version"
# What the verdict checked, above its findings, with the time fixed; the
# bounds no value of their field can break are warnings that do not fail,
# and the reading rules a file cannot meet are said as not applied.
limits '"note": "bench devices, week 1",
        "mSwipeCount": {"min": 0, "max": 300}, "channels": {"mAmbientOffsetHP": {"min": -1, "max": 65534}},
        "mSwipeHighThreshold": {"min": 100, "max": 65535, "severity": "warning"},
        "order": [{"low": "mSwipeFastLevel1Threshold", "high": "mSwipeFastLevel2Threshold", "severity": "warning"}],
        "readings": {"mState": {"max": 255, "spread": {"min": 0, "max": 255}}, "mOnTime": {"min": -2147483648},
                     "mAmbientMinRead": {"mean": {"max": 65534}}}' idle.json
run trace block "$trace" 8 -o eight.bin
if [ -n "${AMBRIX_IR_HAS_SHA256:-}" ]; then
    digest="sha256 $(sha256sum <eight.bin | cut -c 1-64)"
else
    digest="no sha256: this build has no libcrypto"
fi
SOURCE_DATE_EPOCH=1800000000 run check "$trace#8" --limits idle.json
expect_status "check: warnings of bounds that never fire pass" 0
cat >want <<EOF
check $trace#8: IR_CONFIG_GET on /dev/kovish, version 7, aligned layout (kovish)
limits:   idle.json: bench devices, week 1
rules:    applied 6 member, 1 order; not applied 2 sample, 1 mean, 1 spread (a file holds no readings; check --live reads them)
time:     2027-01-15T08:00:00Z
block:    $digest
from:     $trace, exchange 8
limits
  warning channels.mAmbientOffsetHP: min -1 can never fire: the field holds 0 to 65535
  warning mSwipeCount: min 0 can never fire: the field holds 0 to 255
  warning mSwipeCount: max 300 can never fire: the field holds 0 to 255
  warning mSwipeHighThreshold: max 65535 can never fire: the field holds 0 to 65535
  warning readings.mOnTime: min -2147483648 can never fire: the field holds -2147483648 to 2147483647
  warning readings.mState: max 255 can never fire: the field holds 0 to 255
  warning readings.mState: spread min 0 can never fire: a spread of the field is 0 to 255
  warning readings.mState: spread max 255 can never fire: a spread of the field is 0 to 255
globals
  warning mSwipeHighThreshold: 0 is below the limits (100 to 65535)
  warning mSwipeFastLevel1Threshold: 0 is not below mSwipeFastLevel2Threshold (0)
0 errors, 10 warnings
conformity: PASS
EOF
diff want out >header.diff || fail "check: the verdict with its header: $(cat header.diff)"
# The same in JSON, every finding with its value and bound as numbers.
SOURCE_DATE_EPOCH=1800000000 run check swipe.json --limits team.json --json
expect_status "check --json of a FAIL" 1
python3 - out swipe.json "${AMBRIX_IR_HAS_SHA256:-}" >json.err 2>&1 <<'PY' || fail "check --json: $(cat json.err)"
import hashlib, json, sys
report = json.load(open(sys.argv[1]))
checked = report["checked"]
want = {"limits": "team.json", "note": "", "applied": {"member": 6, "order": 1}, "notApplied": {},
        "hub": None, "time": "2027-01-15T08:00:00Z", "digestOf": "tuning file"}
for key, value in want.items():
    assert checked[key] == value, f"checked.{key}: {checked[key]!r}, expected {value!r}"
digest = hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest() if sys.argv[3] else None
assert checked["sha256"] == digest, f"sha256 {checked['sha256']}, expected {digest}"
found = {(f["member"], f["rule"]): (f["value"], f["bound"]) for f in report["findings"]}
for key, numbers in {("mTopRight.mAmbientOffsetHP", "max"): (288, 256), ("mSwipeCount", "max"): (4, 3),
                     ("", "missing"): (None, None)}.items():
    assert found.get(key) == numbers, f"{key}: {found.get(key)}, expected {numbers}"
assert all(type(f["value"]) is int for f in report["findings"] if f["value"] is not None)
PY
SOURCE_DATE_EPOCH=1.5 $e "SOURCE_DATE_EPOCH not seconds" \
    'SOURCE_DATE_EPOCH="1.5": not a whole number of seconds since 1970-01-01 00:00:00 UTC' check swipe.json
# --baseline: only what the baseline lacks fails.
run check swipe.json --limits team.json --baseline swipe.json
expect_status "check against itself" 0
tuning '"tuningVersion": 7, "mTopRight": {"mAmbientOffsetHP": 300}, "mBottomLeft": {"mAmbientOffsetHP": 300}' worse.json
run check worse.json --limits team.json --baseline swipe.json
expect_status "check: a new error fails" 1
expect_text "check: the old error is the baseline's" out "mTopRight.mAmbientOffsetHP: 300 is above the limits (256 or less) (in the baseline)"
run check worse.json --limits team.json --baseline swipe.json --json
expect_status "check --json" 1
expect_text "check --json" out '"conformity": "FAIL"'
expect_text "check --json" out '"inBaseline": false'
# Limits files that do not read.
while IFS='|' read -r name body message; do
    limits "$body" case-limits.json
    $e "limits: $name" "case-limits.json: $message" check swipe.json --limits case-limits.json
done <<'CASES'
misspelt member|"mSwipCount": {"max": 3}|"mSwipCount": unknown member (expected the Java fields of IRTuningParameters, or format, formatVersion, channels, order, readings, note); did you mean mSwipeCount?
misspelt channel member|"channels": {"mAmbientOffsetH": {"max": 3}}|"channels.mAmbientOffsetH": unknown member of an LED channel; did you mean mAmbientOffsetHP?
misspelt rule|"mSwipeCount": {"maxi": 3}|"mSwipeCount.maxi": not min, max or severity; did you mean max?
misspelt severity|"mSwipeCount": {"max": 3, "severity": "eror"}|mSwipeCount.severity: "eror" is not a severity (error or warning); did you mean error?
min above max|"mSwipeCount": {"min": 4, "max": 3}|mSwipeCount: min 4 is above max 3
no bound|"mSwipeCount": {"severity": "error"}|mSwipeCount: a rule needs "min", "max" or both
float bound|"mSwipeCount": {"max": 3.5}|mSwipeCount.max: 3.5 is a float
misspelt order member|"order": [{"low": "mTopRight.mSwipeCont", "high": "mSwipeCount"}]|"order[0].low: mTopRight.mSwipeCont": unknown member of an LED channel
order of one member|"order": [{"low": "mSwipeCount", "high": "mSwipeCount"}]|order[0]: low and high are one member
duplicate key|"mSwipeCount": {"max": 3}, "mSwipeCount": {"max": 4}|duplicate key "mSwipeCount"
bound past any member|"mSwipeCount": {"max": 1e23}|mSwipeCount.max: 1e+23 is out of range: a bound is a Java int (-2147483648 to 2147483647)
bound past any reading|"readings": {"mOnTime": {"min": -3e9}}|readings.mOnTime.min: -3e+09 is out of range: a bound is a Java int (-2147483648 to 2147483647)
integer past any member|"mSwipeCount": {"min": 4294967296}|mSwipeCount.min: 4294967296 is outside a Java int (-2147483648 to 2147483647)
misspelt reading rule|"readings": {"mState": {"maen": {"max": 3}}}|"readings.mState.maen": not min, max, mean, spread or severity; did you mean mean?
a member with a mean|"mSwipeCount": {"mean": {"max": 3}}|"mSwipeCount.mean": not min, max or severity
misspelt mean bound|"readings": {"mState": {"mean": {"maxi": 3}}}|"readings.mState.mean.maxi": not min or max; did you mean max?
mean min above max|"readings": {"mState": {"mean": {"min": 4, "max": 3}}}|readings.mState.mean: min 4 is above max 3
empty spread|"readings": {"mState": {"spread": {}}}|readings.mState.spread: give "min", "max" or both
reading with no bound|"readings": {"mState": {"severity": "warning"}}|readings.mState: a rule needs "min", "max", "mean" or "spread"
CASES
# Names are matched within their kind: the whole message, so that a
# reading's name brings no tuning member's suggestion, nor the reverse.
while IFS='|' read -r name body message; do
    limits "$body" case-limits.json
    $e "limits: $name" "case-limits.json: $message" check swipe.json --limits case-limits.json
    [ "$(cat err)" = "ambrix-ir check: case-limits.json: $message" ] || fail "limits: $name: $(cat err)"
done <<'CASES'
reading among the members|"mAmbientMinRead": {"max": 3}|"mAmbientMinRead": a reading, not a tuning member; its rule belongs inside readings
reading in a channel|"mTopRight": {"mAmbientMinRead": {"max": 3}}|"mTopRight.mAmbientMinRead": a reading, not a tuning member; its rule belongs inside readings
reading in an order|"order": [{"low": "mState", "high": "mSwipeCount"}]|order[0].low: "mState" is a reading; an order compares tuning members
member among the readings|"readings": {"mAmbientMinReading": {"max": 3}}|"readings.mAmbientMinReading": a tuning member, not a reading; its rule belongs beside readings, not inside it
misspelt reading among the members|"mAmbientMinRaed": {"max": 3}|"mAmbientMinRaed": unknown member (expected the Java fields of IRTuningParameters, or format, formatVersion, channels, order, readings, note); did you mean the reading readings.mAmbientMinRead?
misspelt member near a reading|"mAmbientMinReadin": {"max": 3}|"mAmbientMinReadin": unknown member (expected the Java fields of IRTuningParameters, or format, formatVersion, channels, order, readings, note); did you mean mAmbientMinReading?
misspelt member among the readings|"readings": {"mAmbientMinReadin": {"max": 3}}|"readings.mAmbientMinReadin": unknown reading (expected a field of the LED analytics or the state information, as watch shows them); did you mean mAmbientMinRead?
misspelt reading|"readings": {"mAmbientMinReadng": {"max": 3}}|"readings.mAmbientMinReadng": unknown reading (expected a field of the LED analytics or the state information, as watch shows them); did you mean mAmbientMinRead?
CASES
echo '{"format": "ambrix-ir-limits", "formatVersion": 2}' >case-limits.json
$e "limits: newer format" "formatVersion: 2 is not known" check swipe.json --limits case-limits.json

# diff --table: one column per input, each in its own layout, by member.
run encode swipe.json --hub stm401 -o swipe-stm401.bin
run diff swipe.bin swipe-stm401.bin "$trace#8" hub.json --table --hub kovish
expect_status "diff --table differs" 1
$e "diff --table: one layout option for blocks of two hubs" 'kovish.hex: the file says the aligned layout, but --hub stm401 says packed' diff kovish.hex swipe-stm401.bin --table --hub stm401
run diff kovish.hex swipe.json "$trace#8" --table
expect_status "diff --table of three" 1
expect_text "diff --table header" out "member"
expect_text "diff --table row" out "mTopRight.mAmbientOffsetHP"
grep -q '^mSwipeCount ' out || fail "diff --table: mSwipeCount row missing"

run diff kovish.hex "$trace#8" --table
expect_status "diff --table of one block twice" 0
run diff kovish.hex swipe.json --table --json
expect_text "diff --table --json" out '"member": "mSwipeCount"'
$e "diff of three without --table" 'need --table' diff kovish.hex swipe.bin hub.bin --hub kovish

# Pictures: the map with values, and with changes; well-formed, tooltips
# kept, their inputs named, drawn at SOURCE_DATE_EPOCH.
SOURCE_DATE_EPOCH=1798000000 run decode swipe.bin --hub kovish --svg values.svg
expect_status "decode --svg" 0
expect_text "decode --svg names its block" values.svg ">block: swipe.bin: 255 raw bytes</text>"
expect_text "decode --svg says when" values.svg ">drawn 2026-12-23 04:26:40 UTC</text>"
SOURCE_DATE_EPOCH=now run decode swipe.bin --hub kovish --svg values.svg
expect_status "decode --svg at a SOURCE_DATE_EPOCH that is no time" 2
expect_text "a SOURCE_DATE_EPOCH that is no time" err 'SOURCE_DATE_EPOCH="now": not a whole number of seconds'
SOURCE_DATE_EPOCH=1798000000 run decode "$trace#8" --svg traced.svg
expect_text "decode --svg names the trace and the exchange" traced.svg ">block: $trace#8: IR_CONFIG_"
expect_text "decode --svg of a traced block names its hub" traced.svg ">hub: kovish, as the file says; drawn 2026-12-23 04:26:40 UTC</text>"
run diff kovish.hex "$trace#26" --svg case.out
$e "diff --svg of two versions" '--svg draws two blocks of one version' diff kovish.hex "$trace#26" --svg case.out
run encode swipe.json --hub kovish --base kovish.bin -o after.bin
run diff kovish.hex after.bin --svg changes.svg
expect_status "diff --svg" 1
expect_text "diff --svg names A" changes.svg ">old, A: kovish.hex: "
expect_text "diff --svg names B" changes.svg ">new, B: after.bin: 255 raw bytes</text>"
if command -v xmllint >/dev/null; then
    for svg in values.svg changes.svg; do
        xmllint --noout "$svg" 2>xml.err || fail "$svg: not well-formed: $(head -c 200 xml.err)"
    done
fi
expect_text "value in its box" values.svg ">288</text>"
expect_text "tooltip with the value" values.svg "<title>mTopRight.mAmbientOffsetHP: bytes 14-15, 2 bytes = 288</title>"
expect_text "change in its box" changes.svg " → 288</text>"
[ "$(grep -c 'stroke="#d00000"' changes.svg)" -ge 2 ] || fail "diff --svg: changed members not outlined"
# A member across a row end (packed: bytes 15-16) is one group of two
# boxes, its label in both and its value once.
run decode swipe-stm401.bin --hub stm401 --svg packed.svg
awk '/<title>mTopRight.mIdleHysteresisThreshold: bytes 15-16/ { on = 1 } on { print } on && /<\/g>/ { exit }' \
    packed.svg >crossing
[ "$(grep -c '<rect' crossing)" -eq 2 ] && [ "$(grep -c '>4</text>' crossing)" -eq 2 ] &&
    [ "$(grep -c '<text' crossing)" -eq 3 ] ||
    fail "a member crossing a row end is not labelled in both boxes with its value once: $(cat crossing)"

finish
