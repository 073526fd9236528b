#!/usr/bin/env bash
# Installs the components one after the other into an empty prefix and has
# the consumer project find them:
#   check_package.sh CMAKE BUILD_DIR CONSUMER_SOURCE WORK GENERATOR CXX JNI_HEADER_DIRS
# runtime alone: the library, its jar, Javadoc and rules, no trace of the
#   simulated hub; the consumer finds and runs the library, and cannot have
#   the sim component.
# with development: the simulated hub under lib/ambrix-sim/ only; the
#   consumer finds and runs it too.
set -u
cmake=$1 build=$2 consumer=$3 work=$4 generator=$5 cxx=$6 jni=$7
failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf -- "$work"
prefix=$work/prefix
mkdir -p "$prefix"

listing() { (cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort); }

configure() {
  "$cmake" -S "$consumer" -B "$work/$1" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DJNI_HEADER_DIRS="$jni" "${@:2}"
}

"$cmake" --install "$build" --component runtime --prefix "$prefix" >/dev/null ||
  fail "installing the runtime component"
echo "runtime component:"
listing | sed 's/^/  /'
for file in lib/libambrix_irservice_stm.so share/java/ambrix-irservice.jar \
            share/java/ambrix-irservice-javadoc.jar share/ambrix-irservice/proguard-rules.pro \
            lib/cmake/ambrix_irservice_stm/ambrix_irservice_stm-config.cmake; do
  [ -f "$prefix/$file" ] || fail "runtime component lacks $file"
done
listing | grep -i sim && fail "the runtime component holds a part of the simulated hub"
"$cmake" -E tar tf "$prefix/share/java/ambrix-irservice-javadoc.jar" | grep -q 'com/velloran/ambrix/ir/SensorHub.html' ||
  fail "the Javadoc jar has no page for SensorHub"

if configure runtime && "$cmake" --build "$work/runtime"; then
  "$work/runtime/load_hook" || fail "the installed library's load hook"
else
  fail "the consumer does not build against the runtime component"
fi
if configure runtime-sim -DWITH_SIM=ON >"$work/runtime-sim.log" 2>&1; then
  fail "the sim component was found without the development component"
elif grep -q '(component sim) is not installed' "$work/runtime-sim.log"; then
  echo "without the development component, COMPONENTS sim is refused:"
  sed -n '/Reason given by/,/^See also/p' "$work/runtime-sim.log" | grep -v -e '^See also' -e '^ *$' |
    sed 's/^ */  /'
else
  cat "$work/runtime-sim.log"
  fail "COMPONENTS sim refused without saying why"
fi

"$cmake" --install "$build" --component development --prefix "$prefix" >/dev/null ||
  fail "installing the development component"
echo "runtime and development components:"
listing | sed 's/^/  /'
stray=$(listing | grep -i sim | grep -v -e '^lib/ambrix-sim/' -e '^include/ambrix-sim/' \
        -e '^lib/cmake/ambrix_irservice_stm/ambrix_irservice_stm-sim-targets')
[ -z "$stray" ] || fail "parts of the simulated hub outside its folders: $stray"
[ -f "$prefix/lib/ambrix-sim/libambrix_sim.so" ] || fail "no lib/ambrix-sim/libambrix_sim.so"
[ -f "$prefix/lib/ambrix-sim/ambrix-sim.jar" ] || fail "no lib/ambrix-sim/ambrix-sim.jar"

if configure with-sim -DWITH_SIM=ON && "$cmake" --build "$work/with-sim"; then
  "$work/with-sim/sim_nodes" || fail "the installed simulated hub"
else
  fail "the consumer does not build against both components"
fi

[ $failed -eq 0 ] && echo "the installed package serves the consumer"
exit $failed
