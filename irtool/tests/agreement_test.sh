#!/usr/bin/env bash
# The block ambrix-ir encode writes is the block the library uploads, byte
# for byte: a JVM uploads random tuning sets through the library against
# the simulated hub and keeps each block before and after; encode places the
# same tuning file into the block before, in the hub's layout.
#
#   agreement_test.sh WORKDIR HUB COUNT -- JAVA COMMAND... -- TOOL...
#
# The Java command ends in its class path and main class; the tool is
# ambrix-ir, behind the emulator in a cross build.
. "$(dirname "$0")/../../tests/shell/helpers.sh"
work=$1 hub=$2 count=$3
shift 3
[ "$1" = "--" ] || die "usage: $0 WORKDIR HUB COUNT -- JAVA... -- TOOL..."
shift
java=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do java+=("$1"); shift; done
shift
tool=("$@")

rm -rf "$work" && mkdir -p "$work" || exit 2
"$here/../../tests/run_jvm.sh" -- "${java[@]}" "$work" "$count" 20240611 || exit 1

cases=0
for tuning in "$work"/*.json; do
    case=${tuning%.json}
    cases=$((cases + 1))
    if ! "${tool[@]}" encode "$tuning" --base "$case.base" --hub "$hub" -o "$case.encoded" \
        2>"$case.err"; then
        fail "$(basename "$case"): encode failed: $(cat "$case.err")"
    elif ! cmp -s "$case.encoded" "$case.uploaded"; then
        fail "$(basename "$case"): encode differs from the upload: $(cmp -l "$case.encoded" "$case.uploaded" | head -n 10)"
    fi
    cmp -s "$case.base" "$case.uploaded" && fail "$(basename "$case"): the upload changed nothing"
done
[ "$cases" -eq $((2 * count)) ] || die "$cases cases, expected $((2 * count))"
echo "$cases tuning sets on $hub: $((cases - failures)) blocks alike, $failures differ"
finish
