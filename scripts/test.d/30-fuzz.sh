#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/) and runs each for a bounded
# time from its seed corpus in fuzz/corpus/. A crash, a leak, a hang or a
# difference from the plain rules fails the run; the input that caused it is
# left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make clang-14 libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build build-fuzz -j"$(nproc)"

mkdir -p build-fuzz/artifacts
for target in scan run; do
    # The scanner gets inputs long enough to cross several 511-byte pieces.
    max_len=4096
    [ "$target" = run ] && max_len=1024
    corpus=build-fuzz/corpus-$target
    mkdir -p "$corpus"
    log=build-fuzz/$target.log
    echo "== fuzzing ${target}_fuzz for $seconds s"
    status=0
    build-fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -max_len=$max_len -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$PWD/build-fuzz/artifacts/" \
        "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    grep -av -e '^#[0-9]' -e '^"' -e 'recommended dictionary' "$log" | tail -n 40 || true
    [ "$status" -eq 0 ] || { echo "${target}_fuzz failed with status $status"; exit 1; }
done
