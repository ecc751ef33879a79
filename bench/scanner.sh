#!/usr/bin/env bash
# The scanner alone: builds bench/scanner_bench (Google Benchmark, Debian's
# libbenchmark-dev) in build-bench/ and prints the block scanner of
# bench/README.md (bench/lib.sh): bytes per second read and scanned, median
# of REPETITIONS runs (3 by default), at the largest block size.
#   bash bench/scanner.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ libbenchmark-dev python3
build=$here/build-bench
cmake -S "$here" --preset bench >/dev/null
cmake --build "$build" -j2 --target scanner_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-scanner-XXXXXX")
trap 'rm -rf "$work"' EXIT
measured=$(measured_line)
"$build/bench/scanner_bench" --benchmark_repetitions="${REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    --benchmark_out="$work/scanner.json" >/dev/null 2>&1
block_begin scanner
python3 - "$work/scanner.json" <<'PY'
import json, sys
rows = [
    ("scan/typical_c/65536", "typical C (Linux proportions: a `#` every 30 lines, a quoted include every 360)"),
    ("scan/crlf/65536", "the same with CR LF line ends"),
    ("scan/long_lines/65536", "lines of 1 MiB with a `#` every 97 bytes"),
    ("scan/include_lines/65536", "quoted include lines only (each name checked and written)"),
    ("copy_only/typical_c", "for comparison: reading the bytes alone"),
    ("line_ends/typical_c", "for comparison: finding every line end with `memchr`"),
]
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name", "median") == "median":  # one repetition: no aggregates
        medians[b["run_name"]] = b["bytes_per_second"]
print("| source | read and scanned |")
print("|---|---:|")
for name, label in rows:
    print(f"| {label} | {medians[name] / 1e9:.2f} GB/s |")
PY
echo
echo "$measured"
block_end
