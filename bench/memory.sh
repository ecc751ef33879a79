#!/usr/bin/env bash
# Peak resident memory of incdeps, measured with /usr/bin/time -v: on a 1 GB
# source (ordinary lines, then one single line), and on 50,000 sources beside
# 50,000 options that name no source, which is the cost of the argument vector
# alone. Usage: bash bench/memory.sh [INCDEPS [OLD_INCDEPS]]; without INCDEPS
# it builds one in build-bench/; with OLD_INCDEPS (named by OLD_NAME) its
# figures stand in a column beside. The inputs are made in a temporary folder
# and removed. Prints the block memory of bench/README.md (bench/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
. bench/lib.sh
install_packages time python3

exe=${1:-}
if [ -z "$exe" ]; then
    install_packages cmake make g++ libbenchmark-dev
    cmake --preset bench >/dev/null
    cmake --build build-bench --target incdeps -j2 >/dev/null
    exe=build-bench/incdeps
fi
exe=$(realpath "$exe")
old=${2:+$(realpath "$2")}
measured=$(measured_line)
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

# peak EXE ARGS...: the peak resident memory of a run, in MiB.
peak() {
    /usr/bin/time -f %M -o time.txt "$@" >/dev/null
    awk '{printf "%.1f MiB", $1 / 1024}' time.txt
}

row() {
    local what=$1
    shift
    printf '| %s | %s |' "$what" "$(peak "$exe" "$@")"
    [ -z "$old" ] || printf ' %s |' "$(peak "$old" "$@")"
    echo
}

block_begin memory
if [ -z "$old" ]; then
    echo "| run | peak RSS |"
    echo "|---|---:|"
else
    echo "| run | peak RSS | ${OLD_NAME:-older build} |"
    echo "|---|---:|---:|"
fi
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
echo
echo "$measured"
block_end
