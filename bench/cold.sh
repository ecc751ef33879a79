#!/usr/bin/env bash
# Reading from the disk: incdeps against the read loop on a cold page cache,
# on the .c files of the Linux 6.1 tree, beside the read loop with the next K
# files opened ahead and hinted with POSIX_FADV_WILLNEED (bench/read_ahead),
# the reference for incdeps reading ahead; and the same commands on a warm
# page cache. Prints the block cold of bench/README.md (bench/lib.sh).
#   bash bench/cold.sh [DIR]   (DIR as for bench/corpus.sh; root only)
#   RUNS=5 WARM_RUNS=11 AHEAD="8 32 128" bash bench/cold.sh ...   (the defaults)
#   INCDEPS=path/to/incdeps bash bench/cold.sh ...   (another build than build-bench/'s)
#
# Every command gets all the files in one invocation. A cold run is preceded
# by `sync` and `echo 3 > /proc/sys/vm/drop_caches`, so that every file, its
# inode and its directory entry come from the disk (the binaries too, which
# all commands pay alike). A round runs each command between two runs of the
# read loop (read loop, A, read loop, B, ..., read loop), and a command's
# ratio in that round is its wall time over the mean of its two neighbours;
# a round's last read loop is the next round's first. The figures are the
# medians over RUNS rounds, with the lowest and highest ratio beside; then
# WARM_RUNS rounds the same way without emptying the cache, after one run of
# each command to fill it. Emptying the page cache slows every other process
# on the machine for a while, and they slow these figures: run it on an idle
# machine; the load average is printed with them.
set -euo pipefail
export LC_ALL=C
if [ "$(id -u)" -ne 0 ] || [ ! -w /proc/sys/vm/drop_caches ]; then
    echo "bench/cold.sh: needs root and a writable /proc/sys/vm/drop_caches, to empty the page cache before each run" >&2
    exit 1
fi
started=$SECONDS
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/incdeps-corpus}
runs=${RUNS:-5}
warm_runs=${WARM_RUNS:-11}
read -ra ahead <<<"${AHEAD:-8 32 128}"
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ libbenchmark-dev

bash "$here/bench/corpus.sh" "$dir" >/dev/null
dir=$(cd "$dir" && pwd)
build=$here/build-bench
cmake -S "$here" --preset bench >/dev/null
cmake --build "$build" -j2 --target incdeps read_loop read_ahead >/dev/null
incdeps=$(realpath "${INCDEPS:-$build/incdeps}")
read_loop=$build/bench/read_loop
read_ahead=$build/bench/read_ahead
out=$dir/results
mkdir -p "$out"
mapfile -t files <"$dir/c-files.txt"
cd "$dir/linux-source-6.1"

names=("incdeps -o deps.mk" "incdeps, standard output to a file")
for k in "${ahead[@]}"; do names+=("read loop, $k files opened ahead (WILLNEED)"); done
# run_command I: the command of names[I], or the read loop for -1.
run_command() {
    case $1 in
    -1) "$read_loop" "${files[@]}" ;;
    0) "$incdeps" -o "$out/deps.mk" "${files[@]}" ;;
    1) "$incdeps" "${files[@]}" >"$out/stdout.mk" ;;
    *) "$read_ahead" "${ahead[$1 - 2]}" "${files[@]}" ;;
    esac
}
# timed I COLD: one run's wall time in ms, the page cache emptied first if COLD.
timed() {
    if [ "$2" = cold ]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
    local w0=$EPOCHREALTIME
    run_command "$1"
    awk -v a="$w0" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f", (b - a) * 1000}'
}
# rounds COLD N: N rounds; a line per run: "round command ms" (command -1:
# the read loop).
rounds() {
    local r i
    echo "0 -1 $(timed -1 "$1")"
    for ((r = 1; r <= $2; ++r)); do
        for i in "${!names[@]}"; do
            echo "$r $i $(timed "$i" "$1")"
            echo "$r -1 $(timed -1 "$1")"
        done
    done
}

measured=$(measured_line)
echo "$measured"
echo "== the output, and a run of each command to fill the page cache"
for i in -1 "${!names[@]}"; do run_command "$i"; done
head -n -1 "$out/deps.mk" | cmp - "$out/stdout.mk"
echo "== $runs cold rounds"
rounds cold "$runs" | tee "$out/cold.txt"
echo "== $warm_runs warm rounds"
rounds warm "$warm_runs" >"$out/warm.txt"

# summary FILE: per command (-1 first), its median wall time in ms, and the
# median, lowest and highest of its ratios to its two neighbouring read loops.
summary() {
    awk '
        function median(list, n,   v, i, j, t) {
            n = split(list, v, " ")
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        { round[NR] = $1; cmd[NR] = $2; ms[NR] = $3; walls[$2] = walls[$2] " " $3 }
        END {
            for (k = 2; k < NR; ++k) if (cmd[k] != -1) {
                r = ms[k] / ((ms[k - 1] + ms[k + 1]) / 2)
                ratios[cmd[k]] = ratios[cmd[k]] " " r
                if (!(cmd[k] in low) || r < low[cmd[k]]) low[cmd[k]] = r
                if (!(cmd[k] in high) || r > high[cmd[k]]) high[cmd[k]] = r
            }
            for (c in walls)
                printf "%d %.3f %.4f %.4f %.4f\n", c, median(walls[c]),
                    c == -1 ? 1 : median(ratios[c]), c == -1 ? 1 : low[c], c == -1 ? 1 : high[c]
        }' "$1" | sort -n
}
summary "$out/cold.txt" >"$out/cold-summary.txt"
summary "$out/warm.txt" >"$out/warm-summary.txt"

count=${#files[@]}
mb=$(xargs -a "$dir/c-files.txt" cat | wc -c | awk '{printf "%.0f", $1 / 1e6}')
block_begin cold
echo "| $count files ($mb MB) | cold: wall | vs. read loop (lowest, highest) | per file | warm: wall | vs. read loop (lowest, highest) | per file |"
echo "|---|---:|---:|---:|---:|---:|---:|"
paste -d' ' "$out/cold-summary.txt" "$out/warm-summary.txt" | while read -r i cw cr cl ch _ ww wr wl wh; do
    name="read loop"
    [ "$i" -eq -1 ] || name=${names[$i]}
    awk -v name="$name" -v n="$count" -v cw="$cw" -v cr="$cr" -v cl="$cl" -v ch="$ch" \
        -v ww="$ww" -v wr="$wr" -v wl="$wl" -v wh="$wh" '
        function range(r, l, h) { return l == h ? sprintf("%.2f", r) : sprintf("%.2f (%.2f, %.2f)", r, l, h) }
        BEGIN {
            printf "| %s | %.2f s | %s | %.0f µs | %.1f ms | %s | %.1f µs |\n", name,
                cw / 1000, range(cr, cl, ch), cw * 1000 / n, ww, range(wr, wl, wh), ww * 1000 / n
        }'
done
echo
echo "Medians of $runs cold rounds and $warm_runs warm ones; the files on" \
    "$(findmnt -no FSTYPE -T "$dir") on $(findmnt -no SOURCE -T "$dir" | sed 's/\[.*//')." \
    ${INCDEPS:+"incdeps: $incdeps, not this commit's build."} \
    "The run took $(awk -v s=$((SECONDS - started)) 'BEGIN {printf "%.1f", s / 60}') min." \
    "$measured Load average at the end: $(cut -d' ' -f1 /proc/loadavg)."
block_end
