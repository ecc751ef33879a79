#!/usr/bin/env bash
# Builds the benchmarks so that they keep compiling, and gives each one short
# run: the scanner benchmark for a moment, the read loops and the reference
# dependency writer on the example sources, whose output must equal incdeps',
# the run-per-source benchmark on a project of one source, and the start-up
# benchmark on one of the example's sources. The corpus benchmarks are not
# run here.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ libbenchmark-dev hyperfine xutils-dev

cmake --preset bench
cmake --build build-bench -j"$(nproc)"

# Debian's libbenchmark is a debug build and warns so on every run; the
# timings of this short run do not matter, so its warning is left out.
status=0
out=$(build-bench/bench/scanner_bench --benchmark_min_time=0.01 2>&1) || status=$?
grep -vF '***WARNING*** Library was built as DEBUG' <<<"$out" || true
[ "$status" -eq 0 ] || { echo "scanner_bench failed with status $status"; exit 1; }
sources=(examples/hello/*.c examples/hello/util/*.c examples/hello/*.h)
build-bench/bench/read_loop "${sources[@]}"
build-bench/bench/read_ahead 2 "${sources[@]}"
diff <(build-bench/incdeps "${sources[@]}" | sed 1d) \
    <(build-bench/bench/reference_deps "${sources[@]}" | sed 1d)
SIZES=1 bash bench/per_source.sh build-bench/incdeps
SIZES=1 bash bench/startup.sh examples/hello
echo "benchmarks built and run"
