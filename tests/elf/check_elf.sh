#!/usr/bin/env bash
# Checks the shipped library's ELF contract:
#   check_elf.sh READELF STRIP LIBRARY EXPORTED_NAMES
# exactly the listed dynamic symbols (demangled; OpenJDK's JNIEnv_ and the
# NDK's _JNIEnv count as one), SONAME, NEEDED only the C library and its
# loader, no text relocations, no executable stack. Prints the stripped size.
set -u
readelf=$1 strip=$2 lib=$3 names=$4
failed=0
fail() { echo "FAIL: $*"; failed=1; }

exported=$("$readelf" -W --dyn-syms -C "$lib" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { $1=$2=$3=$4=$5=$6=$7=""; sub(/^ +/, ""); print }' |
  sed -e 's/_JNIEnv\*/JNIEnv_*/g' -e 's/@.*$//' | sort)
expected=$(sort "$names")
if [ "$exported" != "$expected" ]; then
  fail "exported symbols differ from the list:"
  diff <(echo "$expected") <(echo "$exported") | sed 's/^/  /'
fi

dynamic=$("$readelf" -W -d "$lib")
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libambrix_irservice_stm.so" ] || fail "SONAME is '$soname'"

while read -r needed; do
  case "$needed" in
    libc.so.*|ld-linux*.so.*) ;;
    *) fail "unexpected NEEDED entry $needed" ;;
  esac
done < <(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

if echo "$dynamic" | grep -q 'TEXTREL'; then fail "text relocations present"; fi

stack=$("$readelf" -W -l "$lib" | awk '$1 == "GNU_STACK" { print $7 }')
[ "$stack" = "RW" ] || fail "GNU_STACK flags are '$stack', expected RW"

stripped=$(mktemp)
"$strip" -o "$stripped" "$lib"
echo "stripped size of $(basename "$lib"): $(wc -c < "$stripped") bytes"
rm -f "$stripped"

[ $failed -eq 0 ] && echo "ELF contract holds: $(echo "$exported" | wc -l) exported names"
exit $failed
