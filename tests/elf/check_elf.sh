#!/usr/bin/env bash
# Checks the shipped library's ELF contract:
#   check_elf.sh READELF STRIP LIBRARY EXPORTED_NAMES
# READELF is binutils' readelf or llvm-readelf, of any target.
#   - exactly the listed dynamic symbols (demangled; OpenJDK's JNIEnv_ and
#     the NDK's _JNIEnv count as one), SONAME;
#   - NEEDED only the C library and its loader (glibc's libc.so.N and
#     ld-linux*.so.N, or Android's libc.so, libdl.so, libm.so);
#   - no text relocations, no executable stack;
#   - no static constructor of ours (below);
#   - full RELRO: a GNU_RELRO segment and immediate binding;
#   - no PLT slot for one of the library's own names: its calls to them stay
#     inside it, whatever else in the process defines the same name.
# Prints the stripped size.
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
segments=$("$readelf" -W -l "$lib")
symbols=$("$readelf" -W -s "$lib")

soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libambrix_irservice_stm.so" ] || fail "SONAME is '$soname'"

while read -r needed; do
  case "$needed" in
    libc.so.*|ld-linux*.so.*) ;;
    libc.so|libdl.so|libm.so) ;;
    *) fail "unexpected NEEDED entry $needed" ;;
  esac
done < <(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

if echo "$dynamic" | grep -q 'TEXTREL'; then fail "text relocations present"; fi

stack=$(echo "$segments" | awk '$1 == "GNU_STACK" { print $7 }')
[ "$stack" = "RW" ] || fail "GNU_STACK flags are '$stack', expected RW"

# Static constructors. GCC and Clang put a file's dynamic initialisers in a
# function named _GLOBAL__sub_I_<file>; any constructor at all takes a slot
# of .init_array. The one slot a library may have is the toolchain's own:
# frame_dummy from crtbeginS.o, whose slot crtstuff labels
# __frame_dummy_init_array_entry (an Android build has none).
ctor_functions=$(echo "$symbols" | awk '$4 == "FUNC" && $8 ~ /^_GLOBAL__(sub_)?I_/ { print $8 }' | sort -u)
[ -z "$ctor_functions" ] || fail "static constructors: $(echo $ctor_functions)"
case $("$readelf" -W -h "$lib" | awk '$1 == "Class:" { print $2 }') in
  ELF32) pointer=4 ;;
  *) pointer=8 ;;
esac
init_size=$(echo "$dynamic" | awk '/\(INIT_ARRAYSZ\)/ { print $3 }')
init_size=${init_size:-0}
init_array=$(echo "$dynamic" | awk '/\(INIT_ARRAY\)/ { print $3 }')
if [ "$init_size" -gt "$pointer" ]; then
  fail ".init_array holds $((init_size / pointer)) entries; only the toolchain's frame_dummy may be there"
elif [ "$init_size" -eq "$pointer" ]; then
  toolchain_slot=$(echo "$symbols" | awk '$8 == "__frame_dummy_init_array_entry" { print $2 }' | head -n 1)
  if [ -z "$toolchain_slot" ]; then
    fail ".init_array holds an entry that is not the toolchain's frame_dummy (or the symbol table is stripped)"
  elif [ $((16#$toolchain_slot)) -ne $((init_array)) ]; then
    fail ".init_array's one entry at $init_array is not frame_dummy's slot 0x$toolchain_slot"
  fi
fi

echo "$segments" | awk '$1 == "GNU_RELRO"' | grep -q . || fail "no GNU_RELRO segment"
echo "$dynamic" | grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*[ :]NOW( |$)' ||
  fail "no immediate binding (BIND_NOW, or NOW in FLAGS_1)"

own=$("$readelf" -W --dyn-syms "$lib" |
  awk '$7 != "UND" && ($5 == "GLOBAL" || $5 == "WEAK") { sub(/@.*$/, "", $8); print $8 }' | sort -u)
slots=$("$readelf" -W -r "$lib" | awk '$3 ~ /_JUMP_SLOT$/ { sub(/@.*$/, "", $5); print $5 }' | sort -u)
through_plt=$(comm -12 <(echo "$own") <(echo "$slots"))
[ -z "$through_plt" ] || fail "PLT slots for the library's own names:$(echo "$through_plt" | sed 's/^/ /' | tr -d '\n')"

stripped=$(mktemp)
"$strip" -o "$stripped" "$lib"
echo "stripped size of $(basename "$lib"): $(wc -c < "$stripped") bytes"
rm -f "$stripped"

[ $failed -eq 0 ] && echo "ELF contract holds ($(basename "$readelf")): $(echo "$exported" | wc -l) exported names"
exit $failed
