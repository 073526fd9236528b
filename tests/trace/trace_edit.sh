#!/usr/bin/env bash
# ambrix-ir trace cut, renumber, merge, stats and export --perfetto on the
# golden trace: the results read as traces, bad ranges and traces that do
# not merge are refused with nothing written, and the Perfetto file,
# decoded by protoc against the project's perfetto.proto, holds the tracks,
# slices, counters and flows of the trace.
#
#   trace_edit.sh WORKDIR GOLDEN-DIR PROTO(or "") TOOL [TOOL ARGUMENTS...]
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work golden proto -- "$@"
# The tool's commands take milliseconds on these traces, 150 ms through the
# emulator of a cross build on two busy cores: one that has not ended within
# 60 s hangs (on a FIFO, say), and fails as that.
program=(timeout 60 "${program[@]}" trace)
x86=$golden/scenario-x86_64.jsonl
events=$(($(wc -l <"$x86") - 1))

# cut: the exchanges kept as they were, numbered from 1.
run cut "$x86" --from 8 --to 20 -o cut.jsonl
expect_status "cut" 0
[ "$(($(wc -l <cut.jsonl) - 1))" -eq 13 ] || fail "cut: $(wc -l <cut.jsonl) lines, expected 14"
[ "$(sed -n 2p cut.jsonl | cut -d, -f2-)" = "$(sed -n 9p "$x86" | cut -d, -f2-)" ] || fail "cut: first line is not #8's"
run show cut.jsonl
expect_status "cut shows" 0
expect_text "cut shows" out "#1  0.072345s  /dev/kovish  IR_CONFIG_GET: ok"
run cut "$x86" --from 1 -o whole.jsonl
cmp -s whole.jsonl "$x86" || fail "cut of the whole trace is not the trace"

# Only the range is read: a bad line before or after it is passed over
# (the same cut as of the good trace), one inside it refused by its number.
for bad_line in 3 40 12; do
  sed "${bad_line}s/\"result\":/\"result\":\"x\",\"r\":/" "$x86" >spoilt.jsonl
  run cut spoilt.jsonl --from 8 --to 20 -o spoilt-cut.jsonl
  if [ "$bad_line" -eq 12 ]; then
    expect_status "cut over a bad line" 2
    expect_text "cut over a bad line" err "spoilt.jsonl: line 12: "
  else
    expect_status "cut beside a bad line $bad_line" 0
    cmp -s spoilt-cut.jsonl cut.jsonl || fail "cut beside a bad line $bad_line: not the cut of the good trace"
  fi
done

# Every bad range: exit 2, the reason named, the output untouched.
echo kept >target
for case in "0|5|sequence numbers start at 1" "9|4|--to 4 is before --from 9" \
            "5|$((events + 1))|past the trace's last exchange, #$events" \
            "$((events + 3))|$((events + 4))|past the trace's last exchange"; do
  IFS='|' read -r from to message <<<"$case"
  run cut "$x86" --from "$from" --to "$to" -o target
  expect_status "cut $from-$to" 2
  expect_text "cut $from-$to" err "$message"
  [ "$(cat target)" = kept ] || fail "cut $from-$to: the output was written"
done

# renumber: the golden trace is already numbered; lines deleted by hand are not.
run renumber "$x86" -o same.jsonl
cmp -s same.jsonl "$x86" || fail "renumber changed a numbered trace"
sed '5,6d' "$x86" | sed '10a\\' >edited.jsonl
run show edited.jsonl
expect_status "edited trace" 2
run renumber edited.jsonl -o renumbered.jsonl
expect_status "renumber" 0
run show renumbered.jsonl
expect_status "renumbered shows" 0
expect_text "renumbered shows" out "$((events - 2)) events"
sed 's/"seq":[0-9]*,//' "$x86" | sed '5,6d' >a && sed 's/"seq":[0-9]*,//' renumbered.jsonl >b
cmp -s a b || fail "renumber changed more than the numbers"
[ ! -s err ] || fail "renumber of a trace in time order said: $(cat err)"

# What renumber says, and keeps: a torn last line goes, said as every
# reader says it; a line moved back in time is kept where it is, said.
head -c -20 edited.jsonl >torn-edit.jsonl
sed '10{h;d};20G' "$x86" >moved.jsonl
moved_at=$(sed -n '10s/.*"t_us":\([0-9]*\).*/\1/p' "$x86") before=$(sed -n '20s/.*"t_us":\([0-9]*\).*/\1/p' "$x86")
# FILE | events kept | what stderr says
for case in "torn-edit.jsonl|$((events - 3))|torn-edit.jsonl: line $events: truncated: the last line has no end; read up to line $((events - 1))" \
            "moved.jsonl|$events|moved.jsonl: time goes back 1 time in the order kept (the file's): line 20 starts at $moved_at us, before the $before us of the line before it"; do
  IFS='|' read -r file kept said <<<"$case"
  run renumber "$file" -o fixed.jsonl
  expect_status "renumber $file" 0
  expect_text "renumber $file" err "$said"
  run show fixed.jsonl
  expect_status "renumbered $file shows" 0
  expect_text "renumbered $file shows" out "; $kept events"
done
sed '3s/"seq":[0-9]*,/"sq":3,/' "$x86" >noseq.jsonl
run renumber noseq.jsonl -o target
expect_status "renumber without seq" 2
expect_text "renumber without seq" err "line 3: no \"seq\" number"
[ "$(cat target)" = kept ] || fail "renumber without seq: the output was written"

# merge: a version 1 trace names no clock to put it beside another.
run merge "$x86" cut.jsonl -o target
expect_status "merge version 1" 2
expect_text "merge version 1" err "names no clock"
[ "$(cat target)" = kept ] || fail "merge: the output was written"

# merge: two version 2 traces on one clock, one time base, each thread its
# own lane (a thread number both name is renumbered in the later one, unless
# both are cuts of one recording).
v2x86=$golden/scenario-v2-x86_64.jsonl v2arm=$golden/scenario-v2-arm.jsonl
# The golden trace as another recording of the same thread number, 5 s later.
sed '1s/"clock_start_us":\([0-9]*\)/"clock_start_us":\15/' "$v2x86" >v2-later.jsonl
# The golden trace as version 3: process PID, started at START, in boot BOOT.
boot_a=0f3c9a52-8d1e-4b7a-9c2f-1e5d6a7b8c9d boot_b=5d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6
as_v3() {
  sed -e "1s/\"version\":2/\"version\":3/" -e "1s/\"clock_start_us\":[0-9]*/\"clock_start_us\":$3/" \
      -e "1s/}\$/,\"pid\":$2${4:+,\"boot_id\":\"$4\"}}/" -e "2,\$s/\"tid\":/\"pid\":$2,\"tid\":/" "$1"
}
start=$(sed -n '1s/.*"clock_start_us":\([0-9]*\).*/\1/p' "$v2x86")
as_v3 "$v2x86" 100 "$start" $boot_a >pid100.jsonl
as_v3 "$v2x86" 200 "$((start + 3000))" $boot_a >pid200.jsonl
# PAIR | processes and threads ("pid/tid", sorted) the merge keeps apart
for case in "$v2x86 $v2arm|/4415 /7692" "$v2x86 v2-later.jsonl|/1073741824 /7692" \
            "pid100.jsonl pid200.jsonl|100/7692 200/7692"; do
  IFS='|' read -r pair threads <<<"$case"
  # shellcheck disable=SC2086 # two paths
  run merge $pair -o merged.jsonl
  expect_status "merge $pair" 0
  run show merged.jsonl
  expect_status "merged shows" 0
  expect_text "merged shows" out "; 120 events"
  [ "$(sed -n 's/.*"t_us":[0-9]*,"dur_us":[0-9]*,\("pid":\([0-9]*\),\)\{0,1\}"tid":\([0-9]*\).*/\2\/\3/p' merged.jsonl |
       sort -u | tr '\n' ' ')" = "$threads " ] || fail "merge $pair: not the threads $threads"
  sed -n 's/.*"t_us":\([0-9]*\).*/\1/p' merged.jsonl | sort -nc || fail "merge $pair: times out of order"
  [ "$(sed -n 's/^{"seq":\([0-9]*\).*/\1/p' merged.jsonl | tr '\n' ' ')" = "$(seq -s ' ' 1 120) " ] ||
    fail "merge $pair: not numbered 1 to 120"
done
run merge pid100.jsonl pid200.jsonl -o target
[ ! -s err ] || fail "merge of one boot's traces: said $(cat err)"

# Boots: two boots' clocks are refused, unless side by side (each boot's
# traces from the same zero); a trace that names no boot is said.
as_v3 "$v2x86" 200 "$((start + 3000))" $boot_b >boot-b.jsonl
as_v3 "$v2x86" 200 "$((start + 3000))" >no-boot.jsonl
# OPTIONS | status | what stderr says | the second trace's first time
for case in "boot-b.jsonl|2|boot-b.jsonl: recorded in boot $boot_b, pid100.jsonl in boot $boot_a|" \
            "boot-b.jsonl --side-by-side|0||0" \
            "no-boot.jsonl|0|no-boot.jsonl: names no boot (a version 3 trace, or a kernel without a boot id): taken to be of the boot of pid100.jsonl|3000"; do
  IFS='|' read -r options status said first <<<"$case"
  echo kept >target
  # shellcheck disable=SC2086 # a path and options
  run merge pid100.jsonl $options -o target
  expect_status "merge $options" "$status"
  [ -z "$said" ] || expect_text "merge $options" err "$said"
  if [ "$status" -ne 0 ]; then
    [ "$(cat target)" = kept ] || fail "merge $options: the output was written"
  else
    [ "$(tail -n +2 target | grep -m1 '"pid":200,' | sed 's/.*"t_us":\([0-9]*\).*/\1/')" = "$first" ] ||
      fail "merge $options: process 200 does not start at $first us"
  fi
done

# Each exchange's process and thread, shown on request.
run show --who merged.jsonl
expect_text "show --who" out "#1  0.000000s  +0us  pid 100 tid 7692  /dev/stm401  exists? F_OK"
expect_text "show --who" out "pid 200 tid 7692  /dev/stm401  exists? F_OK"
run show --who "$v2x86"
expect_text "show --who, version 2" out "#1  0.000000s  +0us  tid 7692  /dev/stm401"

# merge of the two halves of a cut: one recording, its thread whole, the
# trace it was cut from; diff --per-thread tells it from the same halves
# merged as two recordings, whose second half is another thread.
for trace in "$v2x86" pid100.jsonl; do
  run cut "$trace" --from 1 --to 30 -o first.jsonl
  run cut "$trace" --from 31 -o second.jsonl
  run merge second.jsonl first.jsonl -o halves.jsonl
  expect_status "merge of halves of $trace" 0
  cmp -s <(tail -n +2 halves.jsonl) <(tail -n +2 "$trace") ||
    fail "merge of halves of $trace: not the exchanges they were cut from"
  # The second half as if recorded a year before: another recording.
  sed '1s/"start_utc":"2026-/"start_utc":"2025-/' second.jsonl >elsewhere.jsonl
  run merge first.jsonl elsewhere.jsonl -o split.jsonl
  expect_status "merge as two recordings" 0
  run diff --per-thread "$trace" split.jsonl
  expect_status "diff --per-thread of a thread cut in two" 1
  expect_text "diff --per-thread of a thread cut in two" out "the traces part at exchange #31"
  expect_text "diff --per-thread of a thread cut in two" out "thread: A \"thread 1 ("
  expect_text "diff --per-thread of a thread cut in two" out "B \"thread 2 ("
  run diff "$trace" split.jsonl
  expect_status "plain diff of a thread cut in two" 0
done

# Where a trace came from, in its header and in stats: a cut its source and
# range (a cut of a cut, the range in the first file), a merge its inputs,
# a renumber that it was renumbered; what a cut or renumber said of the
# first trace goes in a merge.
run cut pid100.jsonl --from 5 --to 40 -o cut1.jsonl
run cut cut1.jsonl --from 3 -o cut2.jsonl
run renumber cut2.jsonl -o renumbered2.jsonl
run merge renumbered2.jsonl pid200.jsonl -o merged2.jsonl
sed -e '1s/"arch":"x86_64"/"arch":"arm"/' pid200.jsonl >arm200.jsonl
# FILE | what its header says | what stats says
for case in 'cut1.jsonl|"cut":{"source":"pid100.jsonl","from":5,"to":40}}|cut from pid100.jsonl, its exchanges #5 to #40' \
            'cut2.jsonl|"cut":{"source":"pid100.jsonl","from":7,"to":40}}|cut from pid100.jsonl, its exchanges #7 to #40' \
            'renumbered2.jsonl|"to":40},"renumbered":true}|renumbered after an edit' \
            'merged2.jsonl|"process":"java","boot_id":"'$boot_a'","merged":{"traces":2,"inputs":[{"pid":100,"process":"java","arch":"x86_64"|merged from 2 traces: java (pid 100) on x86_64 from 2026-12-24T23:09:01.302110Z; java (pid 200) on x86_64 from'; do
  IFS='|' read -r file header said <<<"$case"
  head -n 1 "$file" | grep -qF "$header" || fail "$file: its header lacks $header: $(head -n 1 "$file")"
  run stats "$file"
  expect_status "stats of $file" 0
  expect_text "stats of $file" out "$said"
done
grep -q '"cut"\|"renumbered"' <(head -n 1 merged2.jsonl) && fail "merge: the first trace's cut and renumbering kept"
run merge merged2.jsonl arm200.jsonl -o merged3.jsonl
run stats --json merged3.jsonl
python3 - out <<'PY' || fail "stats --json: a merge of a merge lists every trace it joined"
import json, sys
merged = json.load(open(sys.argv[1]))["origins"]["merged"]
assert merged["traces"] == 3, merged
assert [(i.get("pid"), i["arch"]) for i in merged["inputs"]] == [(100, "x86_64"), (200, "x86_64"), (200, "arm")], merged
PY
# More traces than the header has room for: as many as fit, and the count.
# shellcheck disable=SC2046 # forty paths
run merge $(for _ in $(seq 40); do echo pid100.jsonl; done) -o many.jsonl
expect_status "merge of forty" 0
[ "$(head -n 1 many.jsonl | wc -c)" -le 4096 ] || fail "merge of forty: a header past the longest line"
run stats many.jsonl
expect_text "stats of a merge of forty" out "merged from 40 traces: java (pid 100) on x86_64"
grep -q "more$" out || fail "merge of forty: stats does not say how many more: $(grep merged out)"

# stats of the golden trace, as text and as JSON.
run stats "$x86"
expect_status "stats" 0
expect_text "stats" out "/dev/kovish     open               23  EACCESx2"
expect_text "stats" out "the first: #43 /dev/kovish open: EACCES"
expect_text "stats" out "firmware: /dev/kovish 5, /dev/kovish 33, /dev/stml0xx 17"
run stats --json "$x86"
python3 - "$events" out <<'PY' || fail "stats --json: counts do not add up to the trace"
import json, sys
doc = json.load(open(sys.argv[2]))
assert doc["events"] == int(sys.argv[1]) == sum(r["count"] for r in doc["requests"])
assert doc["failures"] == sum(sum(r["failures"].values()) for r in doc["requests"])
assert doc["busiest_second"]["events"] == doc["events"]
PY

# export --perfetto, decoded against the project's .proto.
if [ -z "$proto" ]; then
  echo "export --perfetto not built here (no protobuf for this target)"
else
  run export "$x86" --perfetto -o golden.pftrace
  expect_status "export" 0
  if ! command -v protoc >/dev/null; then
    fail "protoc not found (Debian: protobuf-compiler)"
  else
    protoc --proto_path="$(dirname "$proto")" --decode=perfetto.protos.Trace "$proto" <golden.pftrace >decoded.txt ||
      fail "protoc does not decode the export"
    python3 - "$x86" decoded.txt <<'PY' || fail "export: tracks, slices, counters or flows differ from the trace"
import json, re, sys
lines = [json.loads(l) for l in open(sys.argv[1])][1:]
text = open(sys.argv[2]).read()
def count(pattern): return len(re.findall(pattern, text))
assert count(r"type: TYPE_SLICE_BEGIN") == len(lines) == count(r"type: TYPE_SLICE_END")
names = re.findall(r'type: TYPE_SLICE_BEGIN\n\s+track_uuid: \d+\n\s+name: "([^"]+)"', text)
want = [l.get("name", {"access": "exists?", "open": "open"}.get(l["op"])) for l in lines]
assert sorted(names) == sorted(want), (names, want)
threads = {l["tid"] for l in lines}
assert count(r"thread \{") == len(threads)
assert count(r'name: "/dev/') == len({(l["tid"], l["node"]) for l in lines})
# Counters: 12 fields per LED analytics reply, 6 per state reply, each its own track.
assert count(r"counter \{") == 18
reads = [l for l in lines if l.get("name") == "REG_READ" and l["result"] == 0]
assert count(r"type: TYPE_COUNTER") == sum(12 if len(l["in"]) == 48 else 6 for l in reads), count(r"type: TYPE_COUNTER")
# A flow per read-modify-write: an IR_CONFIG_GET, then (opens aside) an IR_CONFIG_SET on its thread and node.
flows, last = 0, {}
for l in (l for l in lines if l["op"] == "ioctl"):
    key = (l["tid"], l["node"])
    if l.get("name") == "IR_CONFIG_SET" and last.get(key, {}).get("name") == "IR_CONFIG_GET" and last[key]["result"] == 0:
        flows += 1
    last[key] = l
# Every block read opens one; a flow nothing closes draws nothing.
gets = sum(1 for l in lines if l.get("name") == "IR_CONFIG_GET" and l["result"] == 0)
assert flows > 0 and count(r"terminating_flow_ids:") == flows, (flows, count(r"terminating_flow_ids:"))
assert count(r"\bflow_ids:") == gets, (gets, count(r"\bflow_ids:"))
assert count(r'name: "errno"') == sum(1 for l in lines if l["result"] == -1)
# protoc prints a message's fields in number order: the value (6) before the name (10).
assert re.search(r'string_value: "0 -> 1"\n\s+name: "changed\.ir_disable_flags"', text)
assert count(r'name: "register"') == sum(1 for l in lines if l.get("name") in ("REG_READ", "REG_WRITE"))
PY
  fi
fi
finish
