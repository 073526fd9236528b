#!/usr/bin/env bash
# ambrix-ir as people run it: the error table (exit status, message, and no
# output file), round trips through decode --json and encode, diff, the
# dumps other tools write, the picture and colour.
#
#   cli_test.sh WORKDIR TOOL [TOOL ARGUMENTS...]
#
# TOOL is the ambrix-ir binary, behind the emulator in a cross build.
. "$(dirname "$0")/../../tests/shell/helpers.sh"
unset NO_COLOR
begin_test work -- "$@"

# random_block SEED VERSION FILE: 255 random bytes, byte 1 the version.
random_block() {
    awk -v seed="$1" -v version="$2" 'BEGIN {
        srand(seed)
        for (i = 0; i < 255; i++) printf "%02x\n", i == 1 ? version : int(rand() * 256)
    }' | xxd -r -p >"$3"
}

head='"format": "ambrix-ir-tuning", "formatVersion": 1'
tuning() { echo "{$head, $1}" >"$2"; }

random_block 1 7 base7.bin
random_block 2 6 base6.bin
head -c 254 base7.bin >short.bin
{ cat base7.bin; printf 'x'; } >long.bin
head -c 254 base7.bin | xxd >short.xxd
awk 'BEGIN { srand(3); for (i = 0; i < 300; i++) printf "%c", int(rand() * 256) }' >garbage.bin
: >empty.json
{ printf '00 05'; for i in $(seq 253); do printf ' 00'; done; } >v5.hex
: >empty.bin
mkdir dir
tuning '"tuningVersion": 7, "mSwipeCount": 4' good7.json
tuning '"tuningVersion": 6, "mSwipeCount": 4' good6.json
tuning '"tuningVersion": 7, "mSwipCount": 4' unknown.json
tuning '"tuningVersion": 7, "mSwipeCount": "4"' string.json
tuning '"tuningVersion": 7, "mSwipeCount": 4.5' float.json
tuning '"tuningVersion": 7, "mSwipeCount": {"value": 4}' nested.json
tuning '"tuningVersion": 7, "mSwipeCount": 4, "mSwipeCount": 5' duplicate.json
tuning '"tuningVersion": 7, "mTopRight": {"mAmbientSelection": 1, "mAmbientSelection": 2}' \
    duplicate-channel.json
tuning '"tuningVersion": 7, "mSwipeCount": 300' misfit.json
tuning '"tuningVersion": 7, "bytes": {"37": 1}' member-byte.json
tuning '"tuningVersion": 7, "mTopRight": {"mAmbientSelecton": 1}' misspelt-channel.json
tuning '"tuningVersion": 7, "header": {"ir_disable_flag": 1}' misspelt-header.json

# expect_error NAME STATUS MESSAGE ARGS...: the command fails with STATUS,
# says MESSAGE, every line led by the tool's name, prints nothing on
# standard output, and leaves no output file, temporary or whole, behind.
expect_error() {
    local name=$1 want=$2 message=$3
    shift 3
    rm -f case.out case.out.*
    run "$@"
    [ "$status" -eq "$want" ] || fail "$name: exit status $status, expected $want"
    grep -qF -- "$message" err || fail "$name: message not found: $message; got: $(cat err)"
    grep -qv '^ambrix-ir[ :]' err && fail "$name: not in the tool's voice: $(grep -v '^ambrix-ir[ :]' err)"
    [ -s out ] && fail "$name: printed on standard output: $(head -c 200 out)"
    [ -e case.out ] && fail "$name: output file written"
    compgen -G 'case.out.*' >/dev/null && fail "$name: temporary file left: $(echo case.out.*)"
    compgen -G 'missing*' >/dev/null && fail "$name: wrote into missing/"
}

e=expect_error
enc=(encode good7.json --layout aligned -o case.out)
$e "truncated block file" 2 "short.bin: 254 bytes that are not text" \
    "${enc[@]}" --base short.bin
$e "oversize block file" 2 "long.bin: 256 bytes that are not text" "${enc[@]}" --base long.bin
$e "truncated hex dump" 2 "short.xxd: xxd output holds 254 bytes, a block has 255" \
    "${enc[@]}" --base short.xxd
$e "truncated hex dump, decode" 2 "short.xxd: xxd output holds 254 bytes" decode short.xxd
$e "empty block file" 2 "empty.bin: empty file, expected a block" "${enc[@]}" --base empty.bin
$e "binary garbage as block" 2 "garbage.bin: 300 bytes that are not text" \
    "${enc[@]}" --base garbage.bin
$e "unknown member" 2 'ambrix-ir encode: unknown.json: "mSwipCount": unknown member (expected the Java fields of IRTuningParameters, or format, formatVersion, tuningVersion, header, bytes, hub, note); did you mean mSwipeCount?' \
    encode unknown.json --layout aligned -o case.out
$e "unknown member of a channel" 2 \
    'misspelt-channel.json: "mTopRight.mAmbientSelecton": unknown member of an LED channel; did you mean mAmbientSelection?' \
    encode misspelt-channel.json --layout aligned -o case.out
$e "unknown header field" 2 \
    'misspelt-header.json: "header.ir_disable_flag": unknown header field; did you mean ir_disable_flags?' \
    encode misspelt-header.json --layout aligned -o case.out
$e "string value" 2 'string.json: mSwipeCount: "4" is a string; expected a number or a "0x..." string' \
    encode string.json --layout aligned -o case.out
$e "float value" 2 "float.json: mSwipeCount: 4.5 is a float; expected an integer" \
    encode float.json --layout aligned -o case.out
$e "nested object" 2 'nested.json: mSwipeCount: {"value":4} is an object; expected an integer' \
    encode nested.json --layout aligned -o case.out
$e "duplicate key" 2 'duplicate.json: duplicate key "mSwipeCount"' \
    encode duplicate.json --layout aligned -o case.out
$e "duplicate key in a channel" 2 \
    'duplicate-channel.json: duplicate key "mAmbientSelection" in mTopRight' \
    encode duplicate-channel.json --layout aligned -o case.out
$e "version 6 file, version 7 block" 2 \
    "good6.json is a version 6 tuning set, but base7.bin is a version 7 block" \
    encode good6.json --base base7.bin -o case.out
$e "empty tuning file" 2 "empty.json: empty file, expected a tuning file (JSON)" \
    encode empty.json --layout aligned -o case.out
$e "binary garbage as tuning file" 2 "garbage.bin: not JSON: parse error at line" \
    encode garbage.bin --layout aligned -o case.out
$e "value that does not fit" 2 \
    "misfit.json: mSwipeCount: 300 does not fit 1 byte (0 to 255); the hub would receive 0x2c (44)" \
    encode misfit.json --layout aligned -o case.out
$e "version 7 without a layout" 2 \
    "good7.json: a version 7 block needs --layout packed (the stm401 layout) or --layout aligned (the kovish layout)" \
    encode good7.json -o case.out
$e "version 7 block without a layout" 2 "base7.bin: a version 7 block needs --layout" \
    decode base7.bin
$e "version 6 in the aligned layout" 2 "good6.json: version 6 has the packed layout only" \
    encode good6.json --layout aligned -o case.out
$e "bytes entry on a member byte" 2 \
    "member-byte.json: bytes.37: byte 37 belongs to mTopRight.mSwipeHysteresisThreshold in the packed layout" \
    encode member-byte.json --layout packed -o case.out
$e "missing file" 2 "absent.json: No such file or directory" \
    encode absent.json --layout aligned -o case.out
$e "directory as block" 2 "dir: is a directory, expected a file" decode dir
$e "output directory missing" 2 "cannot create a file beside missing/case.out" \
    encode good7.json --layout aligned -o missing/case.out
$e "both from standard input" 2 "TUNING and --base cannot both be standard input" \
    encode - --base - --layout aligned -o case.out
$e "json of an unknown version" 2 "has no known tuning area; --json needs a block of version 6 or 7" \
    decode v5.hex --json
# serve is a command only where the build has it.
commands="decode, diff, encode, check, map, which, where, read, apply, versions, watch, trace"
"${program[@]}" serve --help >/dev/null 2>&1 && commands="$commands, serve"
$e "unknown command" 2 "ambrix-ir: unknown command \"frobnicate\"; the commands are $commands" frobnicate
$e "misspelt command" 2 "ambrix-ir: unknown command \"dekode\"; the commands are $commands; did you mean decode?" dekode
$e "the version asked as a command" 2 "ambrix-ir: unknown command \"version\"; the commands are $commands; did you mean --version or versions?" version
$e "help asked as a command" 2 "ambrix-ir: unknown command \"help\"; the commands are $commands; did you mean --help?" help
$e "help asked as a command of a group" 2 'ambrix-ir trace: unknown command "help"; the commands are show, diff, block, tuning, export, cut, merge, renumber, stats, ring; did you mean --help?' trace help
$e "misspelt command of a group" 2 \
    'ambrix-ir trace: unknown command "shwo"; the commands are show, diff, block, tuning, export, cut, merge, renumber, stats, ring; did you mean show?' trace shwo
$e "no command" 2 "ambrix-ir: no command given; the commands are decode" 
$e "misspelt option" 2 'ambrix-ir decode: unknown option "--layuot"; did you mean --layout?' \
    decode base7.bin --layuot packed
$e "misspelt option before a missing one" 2 'ambrix-ir encode: unknown option "--hxe"; did you mean --hex?' \
    encode good7.json --hxe
$e "usage pointer" 2 "ambrix-ir decode: see ambrix-ir decode --help" decode base7.bin --layuot packed
$e "unexpected argument" 2 'ambrix-ir which: unexpected argument "38"' which 37 38
$e "option without its value" 2 'ambrix-ir decode: --svg: no value given; it takes FILE' decode base7.bin --svg
$e "a value given to a flag" 2 'ambrix-ir decode: --json: a flag takes no value; "abc" given' decode base7.bin --json=abc
$e "one block to diff" 2 'ambrix-ir diff: A B: 1 value given; it takes at least 2' diff base7.bin
$e "an empty file name" 2 'ambrix-ir decode: BLOCK: "" is empty; the option needs a value' decode ""
$e "an empty output name" 2 'ambrix-ir encode: --output: "" is empty; the option needs a value' encode good7.json -o ""
$e "unknown layout" 2 'ambrix-ir decode: --layout: "diagonal" is not one of packed, aligned' decode base7.bin --layout diagonal
$e "misspelt layout" 2 'ambrix-ir decode: --layout: "packd" is not one of packed, aligned; did you mean packed?' decode base7.bin --layout packd
$e "layout and hub" 2 "ambrix-ir decode: --layout excludes --hub" decode base7.bin --layout packed --hub kovish
$e "byte beyond the block" 2 'ambrix-ir which: BYTE: "255" is not a byte offset (0 to 254' which 255
$e "unknown member name" 2 'MEMBER: "mTopRight.mFoo" is not' where mTopRight.mFoo
$e "misspelt member name" 2 'ambrix-ir where: MEMBER: "mTopRight.mAmbientOfsetHP" is not a header field, an LED channel, a channel member (mTopRight.mAmbientSelection, or mAmbientSelection for every channel) or a global member; did you mean mTopRight.mAmbientOffsetHP?' \
    where mTopRight.mAmbientOfsetHP
$e "misspelt member, every channel's" 2 'did you mean mAmbientSelection?' where mAmbientselecton
$e "map of version 8" 2 'ambrix-ir map: --tuning-version: "8" is not one of 6, 7' map --tuning-version 8
$e "map of a version that is no number" 2 'ambrix-ir map: --tuning-version: "x" is not one of 6, 7' map --tuning-version x
$e "watch of no samples" 2 'ambrix-ir watch: --count: "0" is not a whole number from 1 up (decimal or 0x)' watch --count 0
$e "watch of a count that is no number" 2 'ambrix-ir watch: --count: "abc" is not a whole number from 1 up' watch --count abc
$e "watch of a count beyond any number" 2 'ambrix-ir watch: --count: "1000000000000000000000000000000000000000..." is not a whole number' \
    watch --count "1$(printf '0%.0s' $(seq 300))"

# A name near none of the real ones gets no guess.
for args in "frobnicate" "decode base7.bin --frobnicate" "where mFrobnicate" "encode good7.json -p x"; do
    read -ra words <<<"$args"
    run "${words[@]}"
    grep -q "did you mean" err && fail "$args: a guess for a name near none: $(cat err)"
done

# --version; each help's footer only where it applies: the tool's (block
# files, exit status) on the tool's help, a command's own on its help.
run --version
[ "$status" -eq 0 ] && grep -qxE 'ambrix-ir [0-9]+\.[0-9]+\.[0-9]+' out ||
    fail "--version: exit status $status: $(cat out err)"
run --help
grep -q "^Block files are 255 raw bytes" out || fail "--help lacks the tool's footer"
for case in "decode:Every header field and tuning member" "which:" "where:" "versions:" \
    "trace:A trace is what the simulated hub" "trace show:Node, request, and result"; do
    read -ra words <<<"${case%%:*}"
    run "${words[@]}" --help
    grep -q "^Block files are 255 raw bytes" out && fail "${case%%:*} --help: the tool's footer"
    [ -z "${case#*:}" ] || grep -qF "${case#*:}" out || fail "${case%%:*} --help: its own footer lacks"
done

# An output file that exists stays as it was when the command fails.
echo "the old contents" >case.out
run encode misfit.json --layout aligned -o case.out
[ "$status" -eq 2 ] && [ "$(cat case.out)" = "the old contents" ] ||
    fail "a failed encode changed the existing output file"
run encode good7.json --layout aligned -o case.out
[ "$status" -eq 0 ] && [ "$(wc -c <case.out)" -eq 255 ] ||
    fail "encode did not replace the output file with a block"

# decode --json, then encode: the same block, for random bytes in every
# field, gap and untouched byte. diff of a block with itself is empty.
for view in "6 packed" "7 packed" "7 aligned"; do
    set -- $view
    for seed in $(seq 10 29); do
        random_block "$seed" "$1" block.bin
        run decode block.bin --layout "$2" --json
        cp out block.json
        [ "$status" -eq 0 ] || fail "decode --json, version $1 $2, seed $seed: $(cat err)"
        run encode block.json --layout "$2" -o back.bin
        [ "$status" -eq 0 ] || fail "encode, version $1 $2, seed $seed: $(cat err)"
        cmp -s block.bin back.bin || fail "round trip changed the block, version $1 $2, seed $seed"
        run diff block.bin block.bin --layout "$2"
        [ "$status" -eq 0 ] && [ ! -s out ] || fail "diff of a block with itself: $status $(cat out)"
    done
done

# diff names the fields that differ and the bytes outside any field.
random_block 40 7 old.bin
cp old.bin new.bin
printf '\x01' | dd of=new.bin bs=1 seek=2 conv=notrunc status=none   # ir_disable_flags
printf '\x34\x12' | dd of=new.bin bs=1 seek=14 conv=notrunc status=none  # TopRight mAmbientOffsetHP
printf '\x5a' | dd of=new.bin bs=1 seek=37 conv=notrunc status=none  # a gap byte
printf '\x5a' | dd of=new.bin bs=1 seek=230 conv=notrunc status=none # untouched
run diff old.bin new.bin --layout aligned
[ "$status" -eq 1 ] || fail "diff of blocks that differ: exit status $status, expected 1"
for line in "ir_disable_flags  *2-5 " "mTopRight.mAmbientOffsetHP  *14-15 .* -> 4660" \
    "byte 37 (gap)  *37 .* -> 0x5a" "byte 230 (untouched)  *230 .* -> 0x5a"; do
    grep -q -- "$line" out || fail "diff does not show $line: $(cat out)"
done
[ "$(grep -c -- ' -> ' out)" -le 4 ] || fail "diff shows more than what changed: $(cat out)"

# The dumps other tools make, each read back as the same block and named.
random_block 50 7 block.bin
head -c 255 /dev/zero >zeros.bin
printf '\x07' | dd of=zeros.bin bs=1 seek=1 conv=notrunc status=none
xxd block.bin >block.xxd
xxd -g1 -c8 -u block.bin >block.xxd-g1
xxd -p block.bin >block.plain
hexdump -C block.bin >block.hexdump
hexdump -C zeros.bin >zeros.hexdump
grep -q '^\*$' zeros.hexdump || fail "hexdump -C of zeros has no repeated lines to test"
od -An -tx1 -v block.bin | sed 's/\([0-9a-f][0-9a-f]\)/0x\1,/g' >block.c-array
run decode block.bin --layout aligned --json && cp out block.json
run encode block.json --layout aligned --hex -o block.own
for form in "block.xxd:xxd output" "block.xxd-g1:xxd output" "block.plain:plain hex" \
    "block.hexdump:hexdump -C output" "block.c-array:plain hex" "block.own:ambrix-ir hex" \
    "zeros.hexdump:hexdump -C output"; do
    file=${form%%:*} name=${form#*:}
    original=$([ "${file%%.*}" = zeros ] && echo zeros.bin || echo block.bin)
    run diff "$original" "$file" --layout aligned
    [ "$status" -eq 0 ] && [ ! -s out ] || fail "$file is not read as $original: $(cat out err)"
    run decode "$file" --layout aligned
    [ "$(head -n 1 out)" = "$file: $name" ] || fail "$file: read as $(head -n 1 out), not $name"
done
"${program[@]}" decode - --layout aligned <block.xxd >out 2>err
[ "$(head -n 1 out)" = "standard input: xxd output" ] || fail "standard input: $(head -n 1 out)"

# The picture, in every layout: well-formed SVG. --svg - writes it alone.
for view in "6 packed" "7 packed" "7 aligned"; do
    set -- $view
    run map --tuning-version "$1" --layout "$2" --svg "map-$1-$2.svg"
    [ "$status" -eq 0 ] || fail "map --tuning-version $1 --layout $2: $(cat err)"
    xmllint --noout "map-$1-$2.svg" || fail "map-$1-$2.svg is not well-formed"
done
run map --tuning-version 6 --svg -
head -n 1 out | grep -q '^<?xml' && cmp -s out map-6-packed.svg || fail "map --svg - is not the SVG alone"

# Colour on a terminal only, and never with NO_COLOR set.
command=$(printf '%q ' "${program[@]}")
script -qec "$command diff old.bin old.bin --layout aligned" /dev/null >tty.out 2>&1
grep -q "old.bin and old.bin: the blocks are the same" tty.out ||
    fail "diff of equal blocks on a terminal does not say so: $(cat tty.out)"
script -qec "$command decode block.bin --layout aligned" /dev/null >tty.out 2>&1
grep -q $'\e\[' tty.out || fail "no colour on a terminal"
NO_COLOR=1 script -qec "$command decode block.bin --layout aligned" /dev/null >tty.out 2>&1
grep -q $'\e\[' tty.out && fail "colour with NO_COLOR set"
run decode block.bin --layout aligned
grep -q $'\e\[' out && fail "colour into a file"
script -qec "$command encode good7.json --layout aligned -o -" /dev/null >tty.out 2>&1
tty_status=$?
[ "$tty_status" -eq 2 ] && grep -q "raw bytes are not written to it" tty.out ||
    fail "raw bytes went to a terminal: status $tty_status"

# -o writes as cp and the shell write: a regular file, or the file a
# symlink leads to, replaced whole with its mode kept; a FIFO or a name of an
# open descriptor written in place; a read-only file or a dangling symlink
# refused, root included.
run encode good7.json --layout aligned -o expected.bin
mkfifo out.fifo
echo "the old contents" >real.bin
ln -s real.bin link.bin
mkdir sub
echo "the old contents" >real2.bin
ln -s ../real2.bin sub/link.bin
echo "the old contents" >kept.bin
chmod 640 kept.bin
ln -s /proc/self/fd/1 my-stdout
for case in "FIFO:out.fifo" "symlink:link.bin" "relative symlink:sub/link.bin" \
    "mode 0640:kept.bin" "symlink to standard output:my-stdout" "/dev/fd/1:/dev/fd/1"; do
    name=${case%%:*} target=${case#*:}
    rm -f got.bin
    # Bounded: a tool that replaces the FIFO leaves no writer for the reader.
    # The tool's start, a second at most even emulated on a busy two-core
    # machine, is what the reader waits for: 60 s is the ceiling.
    [ -p "$target" ] && { timeout 60 cat "$target" >got.bin & }
    "${program[@]}" encode good7.json --layout aligned -o "$target" >stdout.bin 2>err </dev/null
    status=$?
    wait
    [ "$status" -eq 0 ] || fail "-o $name: exit status $status: $(cat err)"
    case $name in
        FIFO) [ -p out.fifo ] && cmp -s got.bin expected.bin || fail "-o $name: not written through" ;;
        symlink) [ -L link.bin ] && cmp -s real.bin expected.bin || fail "-o $name: link not followed" ;;
        "relative symlink") [ -L sub/link.bin ] && cmp -s real2.bin expected.bin ||
            fail "-o $name: link not followed" ;;
        "mode 0640") [ "$(stat -c %a kept.bin)" = 640 ] && cmp -s kept.bin expected.bin ||
            fail "-o $name: mode $(stat -c %a kept.bin)" ;;
        *) [ -L my-stdout ] && cmp -s stdout.bin expected.bin ||
            fail "-o $name: not written to standard output" ;;
    esac
    compgen -G '*.bin.*' >/dev/null && fail "-o $name: temporary file left: $(echo *.bin.*)"
done
echo "the old contents" >read-only.bin
chmod 444 read-only.bin
ln -s absent.bin dangling.bin
for case in "read-only file:read-only.bin:read-only file (mode 0444); nothing written" \
    "dangling symlink:dangling.bin:not writing through a dangling symlink" \
    "directory:dir:dir: is a directory"; do
    IFS=: read -r name target message <<<"$case"
    run encode good7.json --layout aligned -o "$target"
    [ "$status" -eq 2 ] && grep -qF -- "$message" err || fail "-o $name: $status $(cat err)"
done
echo "the old contents" | cmp -s - read-only.bin || fail "the read-only file was written"
[ -L dangling.bin ] && [ ! -e absent.bin ] || fail "the dangling symlink was written through"

# -o /dev/full as root only in the private /dev below: a tool that replaces
# its target would replace the machine's device.
if [ "$(id -u)" -ne 0 ]; then
    run encode good7.json --layout aligned -o /dev/full
    [ "$status" -eq 2 ] && grep -q "/dev/full: No space left on device" err ||
        fail "-o /dev/full: exit status $status: $(cat err)"
fi

# /dev/null and /dev/full stay devices, /dev/stdout a link to the descriptor,
# tried in a private mount namespace with a /dev of its own, so that no
# fault can touch the machine's.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    unshare -m bash -c '
        mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 &&
            mknod -m 666 /dev/full c 1 7 && ln -s /proc/self/fd/1 /dev/stdout || exit 9
        "${@:2}" encode "$1" --layout aligned -o /dev/null 2>err.null || echo "null: status $?"
        [ -c /dev/null ] || echo "/dev/null is no longer a character device"
        "${@:2}" encode "$1" --layout aligned -o /dev/stdout >stdout.bin 2>err.stdout ||
            echo "stdout: status $?"
        [ -L /dev/stdout ] || echo "/dev/stdout is no longer a symlink"
        cmp -s stdout.bin expected.bin || echo "-o /dev/stdout did not write standard output"
        "${@:2}" encode "$1" --layout aligned -o /dev/full 2>err.full
        status=$?
        [ "$status" -eq 2 ] && grep -q "/dev/full: No space left on device" err.full ||
            echo "-o /dev/full: status $status"
        [ -c /dev/full ] || echo "/dev/full is no longer a character device"
    ' namespace good7.json "${program[@]}" >namespace.out 2>&1
    [ $? -eq 9 ] && fail "no private /dev: $(cat namespace.out)"
    [ -s namespace.out ] && fail "-o into devices: $(cat namespace.out err.null err.stdout err.full)"
else
    echo "skipped: -o /dev/null and /dev/stdout (needs root and unshare -m)"
fi

# A temporary file does not outlive SIGTERM or SIGINT: the tool is held
# after the temporary file's fsync (strace) and the signal sent then.
if strace -o /dev/null true 2>/dev/null; then
    held_file_made() { compgen -G 'held.bin.*' >/dev/null; }
    for signal in TERM INT; do
        rm -f held.bin held.bin.*
        set -m
        strace -o /dev/null -e trace=fsync -e inject=fsync:delay_exit=3000000 \
            "${program[@]}" encode good7.json --layout aligned -o held.bin 2>/dev/null &
        tracer=$!
        set +m
        # The temporary file comes after the tool's start under strace, a
        # second or two at most emulated on a busy machine: 30 s is the
        # ceiling. The signal then comes within the 3 s fsync is held.
        await 30 "SIG$signal: the temporary file of -o held.bin" held_file_made
        pid=$(pgrep -P "$tracer")
        [ -n "$pid" ] && kill -"$signal" "$pid"
        wait "$tracer"
        compgen -G 'held.bin.*' >/dev/null && fail "SIG$signal left the temporary file $(echo held.bin.*)"
        [ -e held.bin ] && fail "SIG$signal: the output was still renamed into place"
    done
else
    echo "skipped: temporary file on a signal (no strace)"
fi

# Every output's write error is an error: standard output and -o alike.
trace=$here/../../tests/trace/golden/scenario-x86_64.jsonl
for case in "decode:decode block.bin --layout aligned" \
    "decode --json:decode block.bin --layout aligned --json" \
    "diff:diff old.bin new.bin --layout aligned" "map:map --tuning-version 7 --layout aligned" \
    "map --svg -:map --tuning-version 6 --svg -" "encode -o -:encode good7.json --layout aligned -o -" \
    "which:which 37" "trace show:trace show $trace" "--help:--help"; do
    name=${case%%:*}
    read -ra args <<<"${case#*:}"
    "${program[@]}" "${args[@]}" >/dev/full 2>err </dev/null
    status=$?
    [ "$status" -eq 2 ] && grep -q "standard output: No space left on device" err ||
        fail "$name into a full disk: exit status $status: $(cat err)"
done

# The simulated hub stops a process whose node list names what is not a
# node, before the program starts; a list it reads starts the hub.
if [ -n "${AMBRIX_SIM_PRELOAD:-}" ]; then
    for case in "kovsih:kovsih" "KOVISH:KOVISH" "/dev/kovish:/dev/kovish" \
        "kovish,stml0x:stml0x" "kovish stml0xx:kovish stml0xx"; do
        nodes=${case%%:*} bad=${case#*:}
        LD_PRELOAD=$AMBRIX_SIM_PRELOAD AMBRIX_SIM_NODES=$nodes "${program[@]}" versions >out 2>err
        status=$?
        [ "$status" -eq 2 ] && [ ! -s out ] && grep -qF "libambrix_sim: AMBRIX_SIM_NODES names \"$bad\", which is not a node; the nodes are stm401, kovish and stml0xx" err ||
            fail "AMBRIX_SIM_NODES=$nodes: exit status $status: $(cat out err)"
    done
    for case in "kovish,stml0xx:/dev/kovish" " stm401, kovish ,stml0xx:/dev/stm401" \
        "kovish,:/dev/kovish"; do
        nodes=${case%%:*} hub=${case#*:}
        LD_PRELOAD=$AMBRIX_SIM_PRELOAD AMBRIX_SIM_NODES=$nodes "${program[@]}" versions >out 2>err
        grep -q "detected hub: *$hub" out || fail "AMBRIX_SIM_NODES=$nodes: $(cat out err)"
    done
    # A delay that is no number of milliseconds in range stops it at the first exchange.
    for delay in abc -1 60001 5ms 99999999999999999999; do
        LD_PRELOAD=$AMBRIX_SIM_PRELOAD AMBRIX_SIM_DELAY_MS=$delay "${program[@]}" versions >out 2>err
        status=$?
        [ "$status" -eq 2 ] && grep -qF "libambrix_sim: AMBRIX_SIM_DELAY_MS is \"$delay\", not a number of milliseconds from 0 to 60000" err ||
            fail "AMBRIX_SIM_DELAY_MS=$delay: exit status $status: $(cat out err)"
    done
else
    echo "skipped: the simulated hub's node list (no AMBRIX_SIM_PRELOAD)"
fi

finish
