#!/usr/bin/env bash
# Builds incdeps as it was at a commit of this repository's history (a
# release, by default 1.1.0: commit b9bc916), for the benchmarks and the
# instruction check to compare with, and prints the binary's path. The
# commit's tree is exported with git archive into build-old/COMMIT/ and built
# there in Release with its own CMakeLists.txt; a second call reuses it.
#   bash bench/old.sh [COMMIT]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse --verify --quiet "${1:-b9bc916}^{commit}") || {
    echo "bench/old.sh: ${1:-b9bc916} is not in this clone's history (a shallow clone?)" >&2
    exit 1
}
dir=$here/build-old/${commit:0:12}
if [ ! -x "$dir/build/incdeps" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git -C "$here" archive "$commit" | tar -x -C "$dir/src"
    cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DINCDEPS_TESTS=OFF >/dev/null
    cmake --build "$dir/build" -j2 --target incdeps >/dev/null
fi
echo "$dir/build/incdeps"
