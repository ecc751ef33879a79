#!/usr/bin/env bash
# Peak resident memory of incdeps, measured with /usr/bin/time -v: on a 1 GB
# source (ordinary lines, then one single line), and on 50,000 sources beside
# 50,000 options that name no source, which is the cost of the argument vector
# alone. Then the memory of each source: runs over 10,000 to 100,000 sources
# (50,000 files, given twice for 100,000), and the bytes per source that the
# run itself holds beyond the argument vector:
#   (peak RSS - peak RSS over one source - argument bytes) / (sources - 1)
# where the argument bytes are those the kernel copies in for the sources
# beyond the first: each name and its terminating NUL, and a pointer to it.
# Each peak there is the median of 5 runs with address space randomization
# off (setarch -R), which otherwise moves the peak of a run by up to 300 KiB.
# Usage: bash bench/memory.sh [INCDEPS [OLD_INCDEPS]]; without INCDEPS
# it builds one in build-bench/; with OLD_INCDEPS (named by OLD_NAME) its
# figures stand in a column beside. The inputs are made in a temporary directory
# and removed. Prints the blocks memory and memory-sources of bench/README.md
# (bench/lib.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
. bench/lib.sh
install_packages time python3 cmake make g++ libbenchmark-dev

# The read loop keeps nothing of a source: its figure per source is the
# error of the method.
cmake --preset bench >/dev/null
cmake --build build-bench --target incdeps read_loop -j2 >/dev/null
exe=$(realpath "${1:-build-bench/incdeps}")
read_loop=$(realpath build-bench/bench/read_loop)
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

# peak_kib EXE ARGS...: the peak resident memory of a run, in KiB.
peak_kib() {
    /usr/bin/time -f %M -o time.txt "$@" >/dev/null
    cat time.txt
}

# peak EXE ARGS...: the same in MiB.
peak() { peak_kib "$@" | awk '{printf "%.1f MiB", $1 / 1024}'; }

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

# Per source: the sources beyond the first cost their names and pointers in
# the argument vector, which the kernel copies onto the stack, and what the
# run keeps of each.
pointer=$(($(getconf LONG_BIT) / 8))
# steady_kib EXE ARGS...: the median peak of 5 runs without address space
# randomization, in KiB.
steady_kib() {
    local i
    for i in 1 2 3 4 5; do setarch -R /usr/bin/time -f %M -o time.txt "$@" >/dev/null && cat time.txt; done |
        sort -n | sed -n 3p
}

# own EXE BASE_KIB N [ARGS...]: the bytes per source of a run over ARGS and
# the first N of the list, given twice for more than 50,000, beyond BASE_KIB
# and the argument vector.
own() {
    local exe=$1 base=$2 n=$3
    shift 3
    local list=("${sources[@]}" "${sources[@]}")
    list=("${list[@]:0:$n}")
    local kib args
    kib=$(steady_kib "$exe" "$@" "${list[@]}")
    args=$(printf '%s\n' "${list[@]:1}" | awk -v p="$pointer" '{n += length($0) + 1 + p} END {print n}')
    echo "$kib $args" | awk -v base="$base" -v n="$n" \
        '{printf "%.1f MiB|%.1f MiB|%.1f MiB|%.1f\n", $1 / 1024, ($1 - base) / 1024, $2 / 1048576, (($1 - base) * 1024 - $2) / (n - 1)}'
}
base=$(steady_kib "$exe" -o deps.mk "${sources[0]}")
loop_base=$(steady_kib "$read_loop" "${sources[0]}")
[ -z "$old" ] || old_base=$(steady_kib "$old" -o deps.mk "${sources[0]}")
block_begin memory-sources
columns="| sources, \`-o deps.mk\` | peak RSS | above one source | of it, the argument vector | the run's own, per source |"
rule="|---:|---:|---:|---:|---:|"
[ -z "$old" ] || columns+=" ${OLD_NAME:-older build}: peak RSS | per source |" rule+="---:|---:|"
echo "$columns read loop, per source |"
echo "$rule---:|"
for n in 10000 25000 50000 100000; do
    IFS='|' read -r rss above args per <<<"$(own "$exe" "$base" "$n" -o deps.mk)"
    printf '| %s | %s | %s | %s | %s B |' "$(sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$n")" "$rss" "$above" "$args" "$per"
    if [ -n "$old" ]; then
        IFS='|' read -r rss above args per <<<"$(own "$old" "$old_base" "$n" -o deps.mk)"
        printf ' %s | %s B |' "$rss" "$per"
    fi
    IFS='|' read -r rss above args per <<<"$(own "$read_loop" "$loop_base" "$n")"
    printf ' %s B |\n' "$per"
done
echo
echo "Each peak the median of 5 runs without address space randomization. One source: $(awk -v k="$base" 'BEGIN {printf "%.1f", k / 1024}') MiB. Names of $((${#sources[0]} + 1)) bytes with their NUL, and pointers of $pointer bytes."
echo "$measured"
block_end
