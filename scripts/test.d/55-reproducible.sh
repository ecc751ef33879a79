#!/usr/bin/env bash
# Reproducible builds: copies the checkout's files into two directories,
# build-repro-a/src and build-repro-b/src, builds incdeps and its .deb and
# .rpm in each (tests off; the package target), and requires the binary and
# both packages to be the same byte for byte. Times come from the last commit
# (SOURCE_DATE_EPOCH).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ git dpkg-dev file rpm

# rpmbuild opens a database in ~/.rpmdb: it gets a home inside the build area.
mkdir -p build-repro-home
export HOME=$PWD/build-repro-home
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)

# Tracked files and new ones not ignored, as they are in the checkout now.
files=()
while IFS= read -r -d '' file; do
    [ -f "$file" ] && files+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard)

for side in a b; do
    dir=build-repro-$side
    rm -rf "$dir"
    mkdir -p "$dir/src"
    printf '%s\0' "${files[@]}" | tar --null -T - -cf - | tar -xf - -C "$dir/src"
    echo "-- building in $dir"
    cmake -S "$dir/src" -B "$dir/build" --preset example >"$dir/configure.log"
    # The package target makes the .deb and the .rpm, this machine having both tools.
    cmake --build "$dir/build" -j"$(nproc)" --target package >"$dir/build.log" 2>&1 ||
        { cat "$dir/build.log"; exit 1; }
done

status=0
for file in incdeps incdeps_*.deb incdeps-*.rpm; do
    a=$(cd build-repro-a/build && echo $file)
    if [ ! -f "build-repro-a/build/$a" ]; then
        echo "build-repro-a/build has no $file"
        status=1
    elif cmp "build-repro-a/build/$a" "build-repro-b/build/$a"; then
        echo "same: $a ($(sha256sum <"build-repro-a/build/$a" | cut -c1-16))"
    else
        if [[ $a == *.deb ]]; then
            diff <(dpkg-deb -c "build-repro-a/build/$a") <(dpkg-deb -c "build-repro-b/build/$a") || true
        fi
        status=1
    fi
done
[ "$status" -eq 0 ] || { echo "the two builds differ"; exit 1; }
echo "two builds in two directories are the same, byte for byte"
