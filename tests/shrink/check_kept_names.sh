#!/usr/bin/env bash
# Every name the library binds to must survive a shrink that keeps nothing
# but what the keep rules keep:
#   check_kept_names.sh BOUND_NAMES JAVA TOOLS_JAR SHRUNK_JAR
# BOUND_NAMES is the program that lists the names by running the library.
set -euo pipefail
bound_names=$1 java=$2 tools=$3 shrunk=$4
names=$(mktemp)
trap 'rm -f "$names"' EXIT
"$bound_names" >"$names"
echo "the library binds $(wc -l <"$names") names:"
sed 's/^/  /' "$names"
"$java" -cp "$tools" com.velloran.ambrix.ir.shrinktest.KeptNames "$names" "$shrunk"
