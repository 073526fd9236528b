#!/usr/bin/env bash
# Every relative link of the README and of docs/ leads somewhere: to a file
# or folder of the tree and, with a #fragment, to a heading of that page.
#
#   links_test.sh SOURCE-DIR
. "$(dirname "$0")/../shell/helpers.sh"
source=$1

# anchors DOC: the anchors GitHub makes of DOC's headings: lower case,
# spaces as dashes, other punctuation but - and _ left out.
anchors() {
    awk '/^ *```/ { fence = !fence; next } !fence && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
        tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

links=0
for doc in "$source/README.md" "$source"/docs/*.md; do
    name=${doc#"$source"/}
    # [text](target) outside code blocks and code spans.
    targets=$(awk '/^ *```/ { fence = !fence; next } !fence { gsub(/`[^`]*`/, ""); print }' "$doc" |
        grep -o '\](\([^)]*\))' | sed 's/^](//; s/)$//')
    for target in $targets; do
        case $target in http://* | https://* | mailto:*) continue ;; esac
        links=$((links + 1))
        path=${target%%#*} fragment=
        [[ $target == *"#"* ]] && fragment=${target#*#}
        page=$doc
        if [ -n "$path" ]; then
            page=$(dirname "$doc")/$path
            [ -e "$page" ] || { fail "$name: $target: no such file"; continue; }
        fi
        if [ -n "$fragment" ]; then
            [[ $page == *.md ]] || { fail "$name: $target: a fragment of a page that is not markdown"; continue; }
            anchors "$page" | grep -qxF -- "$fragment" || fail "$name: $target: no such heading in ${page#"$source"/}"
        fi
    done
done
[ "$links" -ge 5 ] || fail "only $links relative links found"
echo "$links links"
finish
