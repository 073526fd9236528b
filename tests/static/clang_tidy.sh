#!/usr/bin/env bash
# The static-analysis pass: clang-tidy with the project's .clang-tidy (and
# the folders' own, which inherit it) over every file of C++ of the source
# tree in a compile database, what the build itself generates left out.
# Fails on any finding.
#   clang_tidy.sh CLANG_TIDY BUILD_DIR SOURCE_DIR
set -u
clang_tidy=$1 build=$(realpath "$2") source=$(realpath "$3")
database=$build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "no compile database in $build: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON"
  exit 1
fi

files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
  grep "^$source/" | grep -v "^$build/" | sort -u)
if [ -z "$files" ]; then
  echo "no file of $source in $database"
  exit 1
fi
folders=$(echo "$files" | sed "s|^$source/||; s|/[^/]*$||" | sort -u | paste -sd ' ')

report=$(mktemp)
trap 'rm -f "$report"' EXIT
# The source tree's own headers, never the build tree's (a build inside it).
headers="^$source/(src|sim|interpose|recorder|trace|irtool|bench|tests)/"
# One file per run, as many runs at once as there are processors.
echo "$files" | xargs -P "$(nproc)" -n 1 "$clang_tidy" -p "$build" --quiet --header-filter="$headers" \
  >"$report" 2>&1
status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^[0-9]+ errors? generated\.$' "$report"
if [ $status -ne 0 ] || grep -qE ': (warning|error):' "$report"; then
  echo "clang-tidy found faults (see above)"
  exit 1
fi
echo "clang-tidy: $(echo "$files" | wc -l) files of C++ in $folders: no finding"
