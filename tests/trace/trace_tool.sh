#!/usr/bin/env bash
# ambrix-ir trace show and trace diff as a person or a script runs them:
# exit status, what goes to standard output and what to standard error.
#
#   trace_tool.sh WORKDIR GOLDEN-DIR BAD-DIR TOOL [TOOL ARGUMENTS...]
# TOOL is the ambrix-ir binary, behind the emulator in a cross build.
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work golden bad -- "$@"
# The tool's commands take milliseconds on these traces, 150 ms through the
# emulator of a cross build on two busy cores: one that has not ended within
# 60 s hangs (on a FIFO, say), and fails as that.
program=(timeout 60 "${program[@]}" trace)

# expect NAME STATUS OUT-TEXT ERR-TEXT ARGS...: exits with STATUS, standard
# output holds OUT-TEXT and standard error ERR-TEXT; an empty text means
# that stream stays empty.
expect() {
  local name=$1 want=$2 out_text=$3 err_text=$4
  shift 4
  run "$@"
  expect_status "$name" "$want"
  expect_text "$name" out "$out_text"
  expect_text "$name" err "$err_text"
}

x86=$golden/scenario-x86_64.jsonl
arm=$golden/scenario-arm.jsonl
v2=$golden/scenario-v2-x86_64.jsonl
v2arm=$golden/scenario-v2-arm.jsonl
# Byte 14 of the first block write changed, as a fault report would bring it.
line=$(grep -n '"name":"IR_CONFIG_SET"' "$x86" | head -1 | cut -d: -f1)
sed -E "${line}s/(\"in\":\"[0-9a-f]{28})[0-9a-f]{2}/\1ee/" "$x86" >changed.jsonl
head -n 20 "$x86" >shorter.jsonl

expect "show" 0 "IR_CONFIG_SET: ok" "" show "$x86"
expect "show names a changed member" 0 "      ir_disable_flags: 0 -> 1" "" show "$x86"
expect "show --json" 0 '"outcome": "failed, ENOENT (No such file or directory)"' "" show --json "$x86"
expect "diff across architectures" 0 "the traces agree: 60 events" "" diff "$x86" "$arm"
expect "diff --json agreeing" 0 '{"agree":true,"exchanges":60}' "" diff --json "$x86" "$arm"
# Version 2 beside version 1: where and how long said; the exchanges agree.
expect "show of version 2" 0 "recorded by java from " "" show "$v2"
expect "show of version 2: durations" 0 "#4  0.000125s  +2us  /dev/kovish  GET_VERSION: version 33" "" show "$v2"
expect "show --json of version 2" 0 '"dur_us": ' "" show --json "$v2"
expect "diff across versions" 0 "the traces agree: 60 events" "" diff "$x86" "$v2"
expect "diff across versions and architectures" 0 "the traces agree: 60 events" "" diff "$arm" "$v2"
expect "diff of version 2 across architectures" 0 "the traces agree: 60 events" "" diff "$v2arm" "$v2"
expect "diff of a changed byte" 1 \
  "in: first differing byte 14 (A 0, B 238), in mTopRight.mAmbientOffsetHP (low byte)" "" \
  diff "$x86" changed.jsonl
expect "diff --json of a changed byte" 1 '"agree":false,"exchange":12' "" diff --json "$x86" changed.jsonl
expect "diff of a trace that ends early" 1 "B ends after 19 events" "" diff "$x86" shorter.jsonl
expect "diff with a bad trace" 2 "" "ambrix-ir trace diff: $bad/bad-hex.jsonl: line 5: \"in\" is not hex at digit 7" \
  diff "$x86" "$bad/bad-hex.jsonl"
expect "show of a missing file" 2 "" "ambrix-ir trace show: missing.jsonl: No such file or directory" show missing.jsonl
expect "diff of one trace" 2 "" "ambrix-ir trace diff: B is required" diff "$x86"
expect "no command" 2 "" "ambrix-ir trace: no command given; the commands are show, diff"

# Saved on Windows: a byte order mark and CR LF line ends read as the trace.
{ printf '\357\273\277'; sed 's/$/\r/' "$x86"; } >windows.jsonl
expect "a trace saved on Windows" 0 "the traces agree: 60 events" "" diff "$x86" windows.jsonl
# A torn last line: the lines before it are read, and the torn one named.
head -c -20 "$x86" >torn.jsonl
expect "show of a torn trace" 0 "; 59 events" "ambrix-ir trace show: torn.jsonl: line 61: truncated: the last line has no end; read up to line 60" \
  show torn.jsonl
expect "diff with a torn trace" 1 "A goes on (open /dev/stml0xx, line 61), B ends after 59 events" "ambrix-ir trace diff: torn.jsonl: line 61: truncated" diff "$x86" torn.jsonl
# Only a regular file is read: no wait on a FIFO, no endless device.
mkfifo fifo
expect "show of a device" 2 "" "ambrix-ir trace show: /dev/zero: not a regular file" show /dev/zero
expect "show of a FIFO" 2 "" "ambrix-ir trace show: fifo: not a regular file" show fifo
# A file past 1 GiB is streamed, not refused for its size: the trace's own
# lines read, then the sparse rest is a line too long. A diff by thread
# holds both traces whole, and refuses what is too large to hold.
cp "$x86" large.jsonl && truncate -s 1100M large.jsonl
expect "show of a trace past 1 GiB" 2 "" "ambrix-ir trace show: large.jsonl: line 61: longer than 4096 bytes" \
  show large.jsonl
expect "diff by thread of a trace past 1 GiB" 2 "" \
  "ambrix-ir trace diff: large.jsonl: larger than the 1073741824 bytes a trace may have" diff --per-thread large.jsonl "$x86"
rm -f large.jsonl
# A bad line after the traces part is still found.
{ cat changed.jsonl; echo '{"seq":61}'; } >changed-then-bad.jsonl
expect "diff with a bad line after the parting" 2 "" "changed-then-bad.jsonl: line 62: missing" diff "$x86" changed-then-bad.jsonl

finish
