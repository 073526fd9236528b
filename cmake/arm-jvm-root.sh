#!/usr/bin/env bash
# Usage: arm-jvm-root.sh ARCH ROOT
#
# Makes ROOT a private root holding Debian's OpenJDK 17 runtime for ARCH
# (armhf: 32-bit ARM, arm64: 64-bit ARM) and the few libraries it needs to
# start and to load a JNI library, and prints the path of its java. Run it as
#
#   qemu-arm -L ROOT ROOT/usr/lib/jvm/java-17-openjdk-armhf/bin/java ...
#   qemu-aarch64 -L ROOT ROOT/usr/lib/jvm/java-17-openjdk-arm64/bin/java ...
#
# This is the explicit step that an ARM build's JVM tests need; configuring
# only looks for ROOT. tools/run takes it before it configures.
#
# The runtime is unpacked, not installed: installed with multiarch it would
# have to match the host's own Java and C library packages version for
# version, and apt would upgrade dozens of them. The other dependencies of
# the package (fonts, printing, sound, smart cards, NSS, CA certificates)
# serve parts of the JDK that a headless test never loads.
#
# A complete ROOT is reused as it is. The root is built beside ROOT and
# renamed into place only once its java has started, so an interrupted run
# leaves nothing that passes for complete. Run as root, it adds ARCH to
# dpkg's architectures when that is missing.

set -euo pipefail

if [[ $# -ne 2 || -z $2 ]]; then
    echo "usage: $0 armhf|arm64 ROOT" >&2
    exit 2
fi

arch=$1
case $arch in
    armhf) qemu_name=qemu-arm ;;
    arm64) qemu_name=qemu-aarch64 ;;
    *)
        echo "$0: unknown architecture '$arch' (armhf or arm64)" >&2
        exit 2
        ;;
esac
root=$(realpath -m -- "$2")
java_rel=usr/lib/jvm/java-17-openjdk-$arch/bin/java
stamp=.complete
packages=(openjdk-17-jre-headless libc6 libgcc-s1 libstdc++6 zlib1g)

if [[ -f $root/$stamp ]]; then
    echo "$root/$java_rel"
    exit 0
fi

qemu=$(command -v "$qemu_name") || {
    echo "$0: $qemu_name not found (Debian: qemu-user)" >&2
    exit 1
}

mkdir -p -- "$(dirname -- "$root")"
# Parallel builds may ask for the same root at once.
exec 9>"$root.lock"
flock 9
if [[ -f $root/$stamp ]]; then
    echo "$root/$java_rel"
    exit 0
fi
# What an interrupted run left; no one else works on it while we hold the lock.
rm -rf -- "$root".tmp.*

as_root() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "$0: setting up apt for $arch needs root once: $*" >&2
        exit 1
    fi
    "$@"
}

if [[ $(dpkg --print-architecture) != "$arch" ]] &&
   ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    as_root dpkg --add-architecture "$arch"
    as_root apt-get update >&2
elif ! apt-cache show "openjdk-17-jre-headless:$arch" >/dev/null 2>&1; then
    # Architecture added, package lists not yet fetched for it.
    as_root apt-get update >&2
fi

work=$(mktemp -d "$root.tmp.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/debs" "$work/root"
# apt downloads as its unprivileged user when it can write the directory.
if [[ $(id -u) -eq 0 ]] && id -u _apt >/dev/null 2>&1; then
    chmod 755 "$work"
    chown _apt "$work/debs"
fi
(cd "$work/debs" && apt-get download "${packages[@]/%/:$arch}" >&2)

for deb in "$work"/debs/*.deb; do
    dpkg -x "$deb" "$work/root"
    # shellcheck disable=SC2016 # dpkg-deb expands the fields
    dpkg-deb -W --showformat='${Package}:${Architecture} ${Version}\n' "$deb" >>"$work/versions"
done

# The runtime reaches its configuration through absolute links into /etc.
# The host kernel resolves them, not qemu's -L, so they would land on the
# host's files (or nowhere); make them relative to stay inside the root.
while IFS= read -r -d '' link; do
    target=$(readlink -- "$link")
    ln -sfn -- "$(realpath -s -m --relative-to="$(dirname -- "$link")" "$work/root$target")" "$link"
done < <(find "$work/root" -type l -lname '/*' -print0)

# Without a cache of its own the guest's loader would read the host's (for
# another architecture); an empty one sends it to its default directories.
: >"$work/root/etc/ld.so.cache"

if ! "$qemu" -L "$work/root" "$work/root/$java_rel" -version >"$work/version" 2>&1; then
    echo "$0: the unpacked $arch JVM does not start:" >&2
    cat "$work/version" >&2
    exit 1
fi

cat "$work/versions" "$work/version" >"$work/root/$stamp"
rm -rf -- "$root"
mv -- "$work/root" "$root"
echo "$root/$java_rel"
