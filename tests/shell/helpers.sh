# What the shell tests share: a prelude, running the program under test,
# checking what it did, and counting what failed. Sourced, never run:
#
#   . "$(dirname "$0")/../shell/helpers.sh"
#   begin_test work golden -- "$@"
#
# The program under test is the array `program` (a command behind an
# emulator in a cross build, say); `run` starts it.
set -u
export LC_ALL=C

failures=0
# The script's own folder, absolute: still right once the script has changed folder.
here=$(cd "$(dirname "$0")" && pwd)

# begin_test NAME... -- ARGUMENTS...: the script's first ARGUMENTS into the
# variables NAME, in order, and the rest into `program`; then a fresh work
# folder, named by the first of them, entered.
begin_test() {
    local names=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        names+=("$1")
        shift
    done
    [ $# -gt 0 ] && [ ${#names[@]} -gt 0 ] || die "begin_test: no names, or no -- after them"
    shift
    [ $# -ge ${#names[@]} ] || die "usage: ${0##*/} ${names[*]^^} [PROGRAM...]"
    local name
    for name in "${names[@]}"; do
        printf -v "$name" '%s' "$1"
        shift
    done
    program=("$@")
    in_workdir "${!names[0]}"
}

# fail MESSAGE: one check failed; the script goes on, `finish` counts.
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# die MESSAGE: a failure after which nothing more can be checked. The
# message is led by $test_name, the script's name unless it sets one.
die() {
    echo "${test_name:-${0##*/}}: $*" >&2
    exit 1
}

# skip REASON: what this machine cannot run, ctest's skip status.
skip() {
    echo "${test_name:-${0##*/}}: skipped: $*"
    exit 77
}

# in_workdir DIR: a fresh, empty working folder, entered.
in_workdir() {
    rm -rf "$1" && mkdir -p "$1" && cd "$1" || exit 2
}

# run ARGS...: the program with ARGS and no standard input; its exit status
# in $status, what it wrote in the files out and err.
# A program run under a time limit (program=(timeout SECONDS ...)) that
# reaches it fails by name.
run() {
    "${program[@]}" "$@" >out 2>err </dev/null
    status=$?
    if [ "${program[0]}" = timeout ] && [ "$status" -eq 124 ]; then
        fail "${program[*]:2} $*: no end within ${program[1]} s"
    fi
}

# A test of the tool against the simulated hub, on its kovish and stml0xx
# nodes: skipped where none is preloaded (an emulator between them, say).
# `hub ARGS...` runs like `run`, under the simulated hub; `swipe_tuning N
# FILE` writes a version 7 tuning file that sets mSwipeCount to N.
need_simulated_hub() {
    [ -n "${AMBRIX_SIM_PRELOAD:-}" ] || skip "the simulated hub is not preloaded here (no AMBRIX_SIM_PRELOAD)"
    export AMBRIX_SIM_NODES=kovish,stml0xx
}
hub() {
    LD_PRELOAD=$AMBRIX_SIM_PRELOAD "${program[@]}" "$@" >out 2>err </dev/null
    status=$?
}
swipe_tuning() {
    echo "{\"format\": \"ambrix-ir-tuning\", \"formatVersion\": 1, \"tuningVersion\": 7, \"mSwipeCount\": $1}" >"$2"
}

# expect_status NAME WANT: the last run exited with WANT.
expect_status() {
    [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2; stderr: $(head -c 300 err)"
}

# expect_text NAME FILE TEXT: FILE holds TEXT (fixed text); an empty TEXT
# means FILE is empty.
expect_text() {
    if [ -z "$3" ]; then
        [ -s "$2" ] && fail "$1: $2 is not empty: $(head -c 200 "$2")"
    else
        grep -qF -- "$3" "$2" || fail "$1: $2 lacks: $3; got: $(head -c 300 "$2")"
    fi
    return 0
}

# await SECONDS CONDITION COMMAND...: polls COMMAND every 50 ms until it
# succeeds; false, with a failure naming CONDITION, after SECONDS. A test
# states beside each call why its ceiling is what it is: at least ten times
# the condition's usual time on a busy two-core machine.
await() {
    local seconds=$1 condition=$2 deadline
    shift 2
    deadline=$(($(date +%s%N) + seconds * 1000000000))
    until "$@"; do
        if [ "$(date +%s%N)" -ge "$deadline" ]; then
            fail "not within ${seconds} s: $condition"
            return 1
        fi
        sleep 0.05
    done
}

# holds FILE COUNT TEXT: FILE holds TEXT (fixed text) at least COUNT times.
holds() {
    [ "$(grep -cF -- "$3" "$1")" -ge "$2" ]
}

# finish: the end of a script that counts: fails if any check failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failures" >&2
        exit 1
    fi
    echo "all cases passed"
    exit 0
}
