#!/usr/bin/env bash
# The README's layout table names every folder at the top of the tree.
#
#   layout_test.sh SOURCE-DIR
. "$(dirname "$0")/../shell/helpers.sh"
source=$1

git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 || skip "not a git work tree"
folders=$(git -C "$source" ls-files | sed -n 's#^\([^/]*\)/.*#\1#p' | sort -u)
[ -n "$folders" ] || die "git lists no folder in $source"
# The table's rows: | `folder` or | `folder/room`.
named=$(sed -n 's#^| `\([^`/]*\)[`/].*#\1#p' "$source/README.md" | sort -u)
for folder in $folders; do
    grep -qxF -- "$folder" <<<"$named" || fail "README.md: the layout table does not name $folder/"
done
finish
