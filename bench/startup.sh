#!/usr/bin/env bash
# What a run costs above reading its sources when it has few of them: start-up
# included. For 1, 100 and 1,000 sources (every Nth of the sorted list), the
# instructions executed in user space (valgrind's callgrind, which counts the
# same on a busy machine) and the wall time (hyperfine, warm page cache) of
# the read loop and of `incdeps -o deps.mk`, and of an older incdeps binary
# beside them when one is given.
#   bash bench/startup.sh [DIR [OLD_INCDEPS]]
#   SIZES="1 100" bash bench/startup.sh ...     (other numbers of sources)
#   OLD_NAME="1.1.0 (b9bc916)" bash bench/startup.sh DIR OLD   (its row's name)
# Prints the block startup of bench/README.md (bench/lib.sh).
# DIR is the corpus directory of bench/corpus.sh (the default, unpacked if need
# be), or any directory, whose .c files are taken.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/incdeps-corpus}
old=${2:+$(realpath "$2")}
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ libbenchmark-dev hyperfine valgrind python3

if [ $# -eq 0 ] || [ -e "$dir/c-files.txt" ]; then
    bash "$here/bench/corpus.sh" "$dir" >/dev/null
    root=$(cd "$dir/linux-source-6.1" && pwd) list=$(cd "$dir" && pwd)/c-files.txt
else
    root=$(cd "$dir" && pwd) list=
fi
build=$here/build-bench
cmake -S "$here" --preset bench >/dev/null
cmake --build "$build" -j2 --target incdeps read_loop >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT

measured=$(measured_line)

# instructions COMMAND...: the instructions it executes in user space, in the
# same small environment whatever the caller's.
instructions() {
    env -i PATH=/usr/bin:/bin valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}

names=("read loop" "this build") commands=("$build/bench/read_loop" "$build/incdeps -o $work/deps.mk")
if [ -n "$old" ]; then
    names+=("${OLD_NAME:-older incdeps}") commands+=("$old -o $work/old.mk")
fi
cd "$root"
if [ -z "$list" ]; then
    list=$work/all
    find . -name '*.c' -type f | sed 's|^\./||' | sort >"$list"
fi
total=$(wc -l <"$list")
block_begin startup
echo "| sources | command | instructions | vs. read loop | median wall | vs. read loop |"
echo "|---:|---|---:|---:|---:|---:|"
for n in ${SIZES:-1 100 1000}; do
    [ "$n" -le "$total" ] || { echo "only $total sources in $root"; exit 1; }
    awk -v step=$((total / n)) -v n="$n" 'NR % step == 0 && c++ < n' "$list" >"$work/list"
    mapfile -t files <"$work/list"
    hyperfine -N --style none --warmup 3 --runs 30 --export-json "$work/times.json" \
        "${commands[@]/%/ ${files[*]}}" >"$work/hyperfine.log" 2>&1 ||
        { cat "$work/hyperfine.log"; exit 1; }
    mapfile -t medians < <(python3 -c 'import json, sys
for r in json.load(open(sys.argv[1]))["results"]: print(r["median"] * 1000)' "$work/times.json")
    base_count=0 base_time=0
    for i in "${!names[@]}"; do
        # shellcheck disable=SC2086
        count=$(instructions ${commands[$i]} "${files[@]}")
        [ "$i" -eq 0 ] && base_count=$count base_time=${medians[$i]}
        awk -v n="$n" -v name="${names[$i]}" -v c="$count" -v bc="$base_count" \
            -v t="${medians[$i]}" -v bt="$base_time" \
            'BEGIN {printf "| %d | %s | %d | %.2f | %.2f ms | %.2f |\n", n, name, c, c / bc, t, t / bt}'
    done
done
echo
echo -n "Binaries: this build's $(stat -c %s "$build/incdeps") bytes"
[ -z "$old" ] || echo -n ", ${OLD_NAME:-the older one}'s $(stat -c %s "$old") bytes"
echo " (not stripped). $measured"
block_end
