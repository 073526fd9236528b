#!/usr/bin/env bash
# The man page and the bash completion the build wrote, and the command
# reference in the tree, are the tool's own: what it writes now, listing
# every command of its table (as --help shows the table), every option and
# the exit statuses of each, and completing them in bash.
#
#   docs_test.sh WORKDIR MAN-PAGE COMPLETION REFERENCE TOOL [TOOL ARGUMENTS...]
#
# REFERENCE is - where the tool is built without some of its commands (no
# workbench, no Perfetto export): the reference lists them all.
. "$(dirname "$0")/../../tests/shell/helpers.sh"
begin_test work man_page completion reference -- "$@"

run --man
cmp -s out "$man_page" || fail "the man page built is not the one the tool writes"
run --completion bash
cmp -s out "$completion" || fail "the completion built is not the one the tool writes"
run --markdown
cp out reference.md
if [ "$reference" != - ]; then
    cmp -s reference.md "$reference" ||
        fail "$reference is not the reference the tool writes; write it again with: ${program[*]} --markdown $reference"
fi
for section in '"EXIT STATUS"' ENVIRONMENT EXAMPLES '"SEE ALSO"'; do
    grep -qxF ".SH $section" "$man_page" || fail "man page: no $section section"
done
for section in Environment Examples "See also"; do
    grep -qxF "## $section" reference.md || fail "reference: no $section section"
done

# Every variable a program of the tree reads (the tool, the simulated hub,
# the recorder) is in the man page's ENVIRONMENT and in the reference.
variables=$(grep -rhoE --include='*.cpp' --include='*.h' --exclude-dir=tests '\bgetenv\("[A-Za-z0-9_]+"\)' \
    "$here"/../../{irtool,sim,recorder,trace,src,interpose} | sed 's/.*("\(.*\)")/\1/' | sort -u)
[ "$(wc -w <<<"$variables")" -ge 10 ] || fail "the tree reads only these variables, or grep found none: $variables"
environment=$(sed -n '/^\.SH ENVIRONMENT$/,/^\.SH /p' "$man_page")
for variable in $variables; do
    grep -qxF -- ".B $variable" <<<"$environment" || fail "man page: ENVIRONMENT lacks $variable"
    grep -qF -- "- \`$variable\`: " reference.md || fail "reference: Environment lacks $variable"
done
run --completion zsh
expect_status "--completion zsh" 2
expect_text "--completion zsh" err 'ambrix-ir: --completion: "zsh" is not a shell it writes'

if command -v groff >/dev/null; then
    groff -man -ww -z "$man_page" 2>groff.err
    expect_text "the man page under groff -ww" groff.err ""
fi

# complete WORDS...: what the completion offers for the last word.
complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ambrix_ir; printf "%s\n" "${COMPREPLY[@]}"' \
        complete "$completion" "$@"
}

# The commands as --help lists them, a group's below it.
commands_of() {
    "${program[@]}" $1 --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }'
}
commands=()
for top in $(commands_of ""); do
    commands+=("$top")
    for sub in $(commands_of "$top"); do commands+=("$top $sub"); done
done
[ "${#commands[@]}" -ge 12 ] || fail "--help lists only ${#commands[@]} commands: ${commands[*]}"

for command in "${commands[@]}"; do
    read -ra words <<<"$command"
    grep -qxF ".SS \"ambrix\\-ir ${command}\"" "$man_page" || fail "man page: no section for $command"
    grep -qxF "## ambrix-ir ${command}" reference.md || fail "reference: no section for $command"
    # The statuses of the command's row: its help's last line, its line
    # under EXIT STATUS, its list in the reference.
    statuses=$("${program[@]}" "${words[@]}" --help | tail -n 1)
    [[ $statuses == "Exit status: 0 "* ]] || fail "$command --help does not end with its exit statuses: $statuses"
    grep -A1 -xF "\\fBambrix\\-ir ${command//-/\\-}\\fR" "$man_page" | tail -n 1 |
        grep -qxF -- "$(sed 's/^Exit status: //; s/\.$//; s/-/\\-/g' <<<"$statuses")" ||
        fail "man page: EXIT STATUS lacks $command's: $statuses"
    sed -n "/^## ambrix-ir ${command}\$/,/^## /p" reference.md | grep -q '^- 0: ' ||
        fail "reference: $command lacks its exit statuses"
    last=${words[${#words[@]} - 1]}
    complete_words ambrix-ir "${words[@]:0:${#words[@]}-1}" "${last:0:2}" | grep -qxF "$last" ||
        fail "completion: ${last:0:2} after ambrix-ir ${words[*]:0:${#words[@]}-1} does not offer $last"
    # Every option its help lists, in the man page and completed after a dash.
    offered=$(complete_words ambrix-ir "${words[@]}" -)
    for option in $("${program[@]}" "${words[@]}" --help |
        awk '/^Options:/ { on = 1; next } on && /^  -/ { print $1 } on && /^$/ { exit }' |
        tr ',' '\n' | sed 's/[ =].*//'); do
        grep -qF -- "\\fB${option//-/\\-}\\fR" "$man_page" || fail "man page: $command lacks $option"
        grep -qxF -- "$option" <<<"$offered" || fail "completion: $command does not offer $option"
    done
done

# An option's choices, and a file where a file goes.
for case in "decode x --layout:packed aligned" "map --tuning-version:6 7" "diff a b --hub:stm401 kovish"; do
    read -ra words <<<"${case%%:*}"
    got=$(complete_words ambrix-ir "${words[@]}" "" | tr '\n' ' ')
    [ "$got" = "${case#*:} " ] || fail "completion after ${words[*]}: $got"
done
got=$(complete_words ambrix-ir encode "")
[ -z "$got" ] || fail "completion where a file goes offers words: $got"

finish
