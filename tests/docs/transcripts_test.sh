#!/usr/bin/env bash
# Every transcript in the README and in docs/ is what its commands print.
#
#   transcripts_test.sh WORKDIR SOURCE-DIR TOOL-DIR SIMULATED-HUB
#
# A transcript is a fenced block marked `console`: a line "$ COMMAND" is run
# with bash, and the lines up to the next "$ " line are what it writes to
# standard output and standard error together, compared whole. A command
# must end with status 0; one that fails shows its status on the line
# (`; echo $?`). Each block runs in a fresh folder of its own, in one shell,
# so an `export` holds for the commands after it. That folder holds what
# the transcripts name beside the repository's root: `docs` and `tests`
# (the examples and the golden traces) and the simulated hub as
# build/host/sim/libambrix_sim.so; TOOL-DIR, the folder of ambrix-ir, leads
# the PATH.
. "$(dirname "$0")/../shell/helpers.sh"
begin_test work source tool_dir simulated_hub -- "$@"

# blocks DOC: each console block of DOC as files block-N.at (its first
# line's number) and block-N.txt (its lines), N counting on from $count.
count=0
blocks() {
    count=$(awk -v doc="$1" -v n="$count" '
        /^ *```/ {
            if (inside) { inside = 0; next }
            if ($0 ~ /^ *```console *$/) { inside = 1; n++; print NR + 1 >("block-" n ".at"); printf "" >("block-" n ".txt") }
            else { fence = !fence }
            next
        }
        inside { print >("block-" n ".txt") }
        END { print n }' "$1")
}

docs=("$source/README.md" "$source"/docs/*.md)
for doc in "${docs[@]}"; do
    first=$((count + 1))
    blocks "$doc"
    for ((n = first; n <= count; n++)); do echo "${doc#"$source"/}" >"block-$n.doc"; done
done
[ "$count" -ge 5 ] || die "only $count console blocks in ${docs[*]}"

# A block as a script: each command's output and status in files of its
# own; its expected output beside them.
for ((n = 1; n <= count; n++)); do
    dir=block-$n
    mkdir -p "$dir/build/host/sim" "$dir/.steps"
    ln -s "$source/docs" "$dir/docs"
    ln -s "$source/tests" "$dir/tests"
    ln -s "$simulated_hub" "$dir/build/host/sim/libambrix_sim.so"
    awk -v steps="$dir/.steps" '
        /^\$ / {
            step++
            printf "{ %s\n} >.steps/%d.out 2>&1 </dev/null; echo $? >.steps/%d.status\n", substr($0, 3), step, step >(steps "/script")
            print substr($0, 3) >(steps "/" step ".command")
            printf "" >(steps "/" step ".expected")
            next
        }
        step { print >(steps "/" step ".expected") }
        !step { print "text before the first command: " $0 >(steps "/problem") }' "block-$n.txt"
    where="$(cat "block-$n.doc"):$(cat "block-$n.at")"
    if [ -e "$dir/.steps/problem" ]; then
        fail "$where: $(cat "$dir/.steps/problem")"
        continue
    fi
    [ -e "$dir/.steps/script" ] || { fail "$where: a console block without a command"; continue; }
    # 60 s: a block is a few starts of the tool, under a second on a busy
    # two-core machine.
    (cd "$dir" && env -u LD_PRELOAD $(env | sed -n 's/^\(AMBRIX_[A-Z_]*\)=.*/-u \1/p') \
        PATH="$tool_dir:$PATH" timeout 60 bash .steps/script) ||
        fail "$where: the block did not end within 60 s"
    for expected in "$dir"/.steps/*.expected; do
        step=${expected%.expected}
        command=$(cat "$step.command")
        if [ ! -e "$step.status" ]; then
            fail "$where: \$ $command: did not run"
            continue
        fi
        [ "$(cat "$step.status")" = 0 ] ||
            fail "$where: \$ $command: exit status $(cat "$step.status"); a command that fails shows it (; echo \$?)"
        diff -u --label shown --label printed "$expected" "$step.out" >"$step.diff" ||
            fail "$where: \$ $command: prints otherwise than shown:
$(cat "$step.diff")"
    done
done

echo "$count transcripts"
finish
