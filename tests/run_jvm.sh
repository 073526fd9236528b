#!/usr/bin/env bash
# Runs one JVM and judges it by its exit status and its output.
#
#   run_jvm.sh [--exit N] [--expect TEXT]... [--absent TEXT]... -- COMMAND...
#
# Fails when the exit status is not N (default 0), when an expected text is
# missing or an absent one shows up, and always when CheckJNI complained.
set -u

want_exit=0
expect=()
absent=("WARNING in native method" "JNI local refs")
while [ $# -gt 0 ]; do
  case "$1" in
    --exit) want_exit=$2; shift 2 ;;
    --expect) expect+=("$2"); shift 2 ;;
    --absent) absent+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "run_jvm.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" >"$log" 2>&1 </dev/null
status=$?
cat "$log"

failed=0
if [ "$status" -ne "$want_exit" ]; then
  echo "run_jvm.sh: exit status $status, expected $want_exit" >&2
  failed=1
fi
for text in "${expect[@]}"; do
  if ! grep -qF -- "$text" "$log"; then
    echo "run_jvm.sh: missing from the output: $text" >&2
    failed=1
  fi
done
for text in "${absent[@]}"; do
  if grep -qF -- "$text" "$log"; then
    echo "run_jvm.sh: must not appear in the output: $text" >&2
    failed=1
  fi
done
exit $failed
