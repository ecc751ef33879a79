#!/usr/bin/env bash
# Peak resident memory of incdeps, measured with /usr/bin/time -v: on a 1 GB
# source (ordinary lines, then one single line), and on 50,000 sources beside
# 50,000 options that name no source, which is the cost of the argument vector
# alone. Usage: bash bench/memory.sh [INCDEPS]; without INCDEPS it builds one
# in build-bench/. The inputs are made in a temporary folder and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages time python3

exe=${1:-}
if [ -z "$exe" ]; then
    install_packages cmake make g++ libbenchmark-dev
    cmake --preset bench >/dev/null
    cmake --build build-bench --target incdeps -j2 >/dev/null
    exe=build-bench/incdeps
fi
exe=$(realpath "$exe")
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Writes a source of SIZE bytes to NAME: lines of code with an include line
# in every ten, or (with "line") one line without a line end.
make_source() {
    python3 - "$@" <<'PY'
import sys
name, size, shape = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if shape == "line":
    chunk = (b"#include \"x.h\" " + b"y" * 496) * 2048
else:
    lines = [b"#include \"h%d.h\"\n" % i if i % 10 == 0 else b"    int v%d = f(%d); // code\n" % (i, i)
             for i in range(40000)]
    chunk = b"".join(lines)
with open(name, "wb") as out:
    left = size
    while left > 0:
        out.write(chunk[:left])
        left -= min(left, len(chunk))
PY
}

# Runs incdeps with the given arguments; prints peak RSS in KiB and seconds.
measure() {
    /usr/bin/time -v -o time.txt "$exe" "$@" >/dev/null
    awk -F': ' '/Maximum resident set size/ { rss = $2 }
                /Elapsed \(wall clock\)/ { t = $2 }
                END { printf "%8d KiB  %8s s", rss, t }' time.txt
}

row() {
    local what=$1
    shift
    printf '%-44s %s\n' "$what" "$(measure "$@")"
}

echo "incdeps: $exe"
printf '%-44s %12s  %10s\n' "run" "peak RSS" "wall"
printf '#include "a.h"\n' >small.c
row "one small source" small.c
make_source big.c $((1 << 30)) lines
row "1 GB source, lines of code" big.c
rm big.c
make_source line.c $((1 << 30)) line
row "1 GB source, one line, no line end" line.c
rm line.c

seq -f 's%05g.c' 0 49999 >names
xargs -a names -n 1000 sh -c 'for f; do printf "#include \"%s.h\"\n" "$f" >"$f"; done' sh
mapfile -t sources <names
row "50,000 options, no source" -o deps.mk "${sources[@]/#/-D}"
row "50,000 sources" -o deps.mk "${sources[@]}"
echo "argument vector of 50,000 sources: $(cat names | wc -c) bytes"
