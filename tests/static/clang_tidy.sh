#!/usr/bin/env bash
# The static-analysis pass: clang-tidy with the project's .clang-tidy over
# every file of src/ and sim/ in a compile database. Fails on any finding.
#   clang_tidy.sh CLANG_TIDY BUILD_DIR SOURCE_DIR
set -u
clang_tidy=$1 build=$2 source=$3
database=$build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "no compile database in $build: configure with CMAKE_EXPORT_COMPILE_COMMANDS=ON"
  exit 1
fi

files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" |
  grep -E "^$source/(src|sim)/" | sort -u)
if [ -z "$files" ]; then
  echo "no file of src/ or sim/ in $database"
  exit 1
fi

report=$(mktemp)
trap 'rm -f "$report"' EXIT
# One file per run, as many runs at once as there are processors.
echo "$files" | xargs -P "$(nproc)" -n 1 "$clang_tidy" -p "$build" --quiet >"$report" 2>&1
status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^[0-9]+ errors? generated\.$' "$report"
if [ $status -ne 0 ] || grep -qE ': (warning|error):' "$report"; then
  echo "clang-tidy found faults (see above)"
  exit 1
fi
echo "clang-tidy: $(echo "$files" | wc -l) files of src/ and sim/, no finding"
