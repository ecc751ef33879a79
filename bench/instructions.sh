#!/usr/bin/env bash
# Instructions executed in user space (valgrind's callgrind: the same count on
# a busy machine as on an idle one) by the read loop, by older releases built
# from this repository's history, and by this build, each given every file of
# the corpus in one invocation with `-o deps.mk`; then where this build's
# instructions go. Checks first that every build writes the same rules.
#   bash bench/instructions.sh [DIR]            the table of bench/README.md
#   SAMPLE=16 bash bench/instructions.sh DIR    on every 16th file only
#   OLD="b9bc916 81a0f67" bash bench/instructions.sh ...   older builds to show
#   bash bench/instructions.sh --bounds DIR     measures the sample of the
#       check and writes bench/instruction_bounds.txt from it
#   bash bench/instructions.sh --check DIR      the check of the test suite:
#       measures that sample and fails if a ratio is above its bound
# DIR is the corpus directory of bench/corpus.sh (default /tmp/incdeps-corpus).
# The older builds are built by bench/old.sh; the first one is the one the
# ratios and the bounds are taken against (default b9bc916, release 1.1.0).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
mode=table
case ${1:-} in
--bounds | --check) mode=${1#--} && shift ;;
esac
dir=${1:-/tmp/incdeps-corpus}
bounds_file=$here/bench/instruction_bounds.txt
if [ "$mode" != table ]; then
    # The sample and the older build are those of the bounds file.
    SAMPLE=$(awk '$1 == "sample" {print $2}' "$bounds_file")
    OLD=$(awk '$1 == "against" {print $2}' "$bounds_file")
fi
old=${OLD:-b9bc916}
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ libbenchmark-dev valgrind python3 git linux-source-6.1 xz-utils

SAMPLE=${SAMPLE:-1} bash "$here/bench/corpus.sh" "$dir" >/dev/null
dir=$(cd "$dir" && pwd)
build=$here/build-bench
cmake -S "$here" --preset bench >/dev/null
cmake --build "$build" -j2 --target incdeps read_loop >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-instructions-XXXXXX")
trap 'rm -rf "$work"' EXIT

# version COMMIT: the release a commit's CMakeLists.txt names.
version() {
    git -C "$here" show "$1:CMakeLists.txt" | sed -n 's/^project(incdeps VERSION \([0-9.]*\).*/\1/p'
}
this="this build ($(git -C "$here" rev-parse --short=7 HEAD))"
names=("read loop") commands=("$build/bench/read_loop")
for commit in $old; do
    names+=("$(version "$commit") ($commit)") commands+=("$(bash "$here/bench/old.sh" "$commit") -o deps.mk")
done
names+=("$this") commands+=("$build/incdeps -o deps.mk")

cd "$dir/linux-source-6.1"
mapfile -t files <"$dir/c-files.txt"
# The same rules from every build (the first line names the program).
for i in "${!commands[@]}"; do
    [ "$i" -eq 0 ] && continue
    # shellcheck disable=SC2086
    ${commands[$i]/deps.mk/$work/deps.mk} "${files[@]}"
    sed 1d "$work/deps.mk" >"$work/rules-$i"
    cmp -s "$work/rules-1" "$work/rules-$i" ||
        { echo "${names[$i]} writes other rules than ${names[1]}"; exit 1; }
done

# Each command runs with the same small environment, whose size the dynamic
# loader's work depends on, writing its rules to the same deps.mk. For the
# check and its bounds, the C library is also held to its plain x86-64
# string functions (SSE2): it otherwise picks them by what the processor
# can do (AVX2 here), and their counts differ by half, so that the bounds
# would hold only on machines like the one that set them.
tunables=
if [ "$mode" != table ] && [ "$(uname -m)" = x86_64 ]; then
    tunables=glibc.cpu.hwcaps=-AVX,-AVX2,-AVX_Fast_Unaligned_Load,-SSSE3,-SSE4_1,-SSE4_2,-ERMS,-FSRM,-BMI1,-BMI2,-LZCNT,-POPCNT,-Fast_Unaligned_Copy,-Prefer_PMINUB_for_stringop
fi
counts=()
for i in "${!commands[@]}"; do
    out=$work/callgrind-$i
    # shellcheck disable=SC2086
    env -i PATH=/usr/bin:/bin ${tunables:+GLIBC_TUNABLES=$tunables} valgrind --tool=callgrind --callgrind-out-file="$out" \
        ${commands[$i]/deps.mk/$work/deps.mk} "${files[@]}" >/dev/null 2>"$work/valgrind.log" ||
        { cat "$work/valgrind.log"; exit 1; }
    counts+=("$(awk '/^(summary|totals):/ {print $2; exit}' "$out")")
done
last=$((${#commands[@]} - 1))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
vs_read_loop=$(ratio "${counts[$last]}" "${counts[0]}")
vs_old=$(ratio "${counts[$last]}" "${counts[1]}")

if [ "$mode" = table ]; then
    block_begin instructions
    echo "| ${#files[@]} files, \`-o deps.mk\` | instructions | vs. read loop | vs. ${names[1]} |"
    echo "|---|---:|---:|---:|"
    for i in "${!commands[@]}"; do
        awk -v n="${names[$i]}" -v c="${counts[$i]}" -v r="${counts[0]}" -v o="${counts[1]}" \
            'BEGIN {printf "| %s | %.1f M | %.2f | %.3f |\n", n, c / 1e6, c / r, c / o}'
    done
    echo
    measured_line
    block_end
    echo
    block_begin profile
    python3 "$here/bench/profile.py" "$work/callgrind-$last"
    block_end
    exit 0
fi

echo "on ${#files[@]} files (every ${SAMPLE}th): read loop ${counts[0]}, ${names[1]} ${counts[1]}, $this ${counts[$last]}"
echo "instructions: $vs_read_loop times the read loop's, $vs_old times ${names[1]}'s"
if [ "$mode" = bounds ]; then
    margin=$(awk '$1 == "margin" {print $2}' "$bounds_file")
    {
        echo "# Written by bash bench/instructions.sh --bounds, on $this;"
        echo "# read by --check (scripts/test.d/15-instructions.sh). A bound is the"
        echo "# measured ratio times the margin."
        echo "sample $SAMPLE"
        echo "against $old"
        echo "margin $margin"
        echo "vs_read_loop $vs_read_loop $(awk -v r="$vs_read_loop" -v m="$margin" 'BEGIN {printf "%.3f", r * m}')"
        echo "vs_old $vs_old $(awk -v r="$vs_old" -v m="$margin" 'BEGIN {printf "%.3f", r * m}')"
    } >"$bounds_file.new"
    mv "$bounds_file.new" "$bounds_file"
    block_begin bounds
    echo "| ratio on ${#files[@]} files (every ${SAMPLE}th) | measured | bound (× $margin) |"
    echo "|---|---:|---:|"
    awk '$1 == "vs_read_loop" {print "| this build / read loop | " $2 " | " $3 " |"}' "$bounds_file"
    awk -v n="${names[1]}" '$1 == "vs_old" {print "| this build / " n " | " $2 " | " $3 " |"}' "$bounds_file"
    echo
    measured_line
    block_end
    exit 0
fi
status=0
for what in vs_read_loop vs_old; do
    read -r measured bound < <(awk -v w="$what" '$1 == w {print $2, $3}' "$bounds_file")
    now=${!what}
    if awk -v n="$now" -v b="$bound" 'BEGIN {exit !(n > b)}'; then
        echo "FAILED: $what is $now, above its bound $bound (measured $measured when the bounds were set)"
        status=1
    else
        echo "ok: $what is $now, within its bound $bound (measured $measured when the bounds were set)"
    fi
done
exit "$status"
