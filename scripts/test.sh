#!/usr/bin/env bash
# Builds incdeps with its tests and runs every test: the native suite first,
# then each further suite in scripts/test.d/, in name order. A suite is any
# script there that exits non-zero when it fails; one that fails does not stop
# the others. Each suite's output goes to the terminal and to
# build/test-logs/NAME.log; temporary files go to build/tmp.
#
#   bash scripts/test.sh            every suite, as .ci/run runs it
#   bash scripts/test.sh --quick    the native suite alone (with the tests
#                                   that run the real makes), for the
#                                   edit-test loop: a few minutes
#
# The run ends with a line per suite, the run's time, the disk its build
# directories take, and a last line "N passed, M failed, K skipped". They count
# tests: in a suite that runs ctest, the tests of each ctest run (from the
# summary ctest prints, skipped ones apart), plus one failure if the suite
# failed although its ctest tests passed; any other suite counts as one test.
# No test may run longer than 600 s. The exit status is 0 only when nothing
# failed.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=false
case ${1:-} in
--quick) quick=true ;;
"") ;;
*) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
. scripts/packages.sh
install_packages cmake make bmake ninja-build g++ libgtest-dev libgmock-dev fuse3 \
    python3 python3-fusepy

# Temporary files of every suite stay in the checkout too, and the last run's
# leftovers go.
export TMPDIR=$PWD/build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

# Builds and tests run on every core; the presets' workflows take the number
# from CMake's and CTest's own variables.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The native suite: build/, configured, built and tested by the preset's
# workflow (CMakePresets.json).
native_suite() {
    cmake --workflow --preset native
}

logs=build/test-logs
mkdir -p "$logs"
summary=() timeouts=() passed=0 failed=0 skipped=0
trap 'echo "interrupted"; exit 130' INT

# run_suite NAME COMMAND...: runs COMMAND with errexit, logs it and counts it.
run_suite() {
    local name=$1 log status start=$SECONDS fails total runs=0 p=0 f=0 s
    shift
    log=$logs/$(basename "$name" .sh).log
    echo "== $name"
    set +e
    (set -e; "$@") 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    while read -r fails total; do
        runs=$((runs + 1)) p=$((p + total - fails)) f=$((f + fails))
    done < <(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$log")
    # ctest counts a skipped test as passed, and lists it as "(Skipped)".
    s=$(grep -cE '^\s+[0-9]+ - .* \(Skipped\)$' "$log" || true)
    p=$((p - s))
    if [ "$runs" -eq 0 ]; then
        [ "$status" -eq 0 ] && p=1 || f=1
    elif [ "$status" -ne 0 ] && [ "$f" -eq 0 ]; then
        f=1
    fi
    # A test that ran out of time is reported as such, not as a fault it
    # found, with the machine's load: time limits are there to catch hangs.
    while read -r stopped; do
        timeouts+=("$stopped (load average $(cut -d' ' -f1-3 /proc/loadavg))")
    done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*Timeout +([0-9.]+ sec).*/\1 stopped by its time limit after \2/p' "$log")
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
    summary+=("$(printf '%-34s %-6s %5d passed, %d failed, %d skipped  (%d s)' "$name" \
        "$([ "$status" -eq 0 ] && echo ok || echo FAILED)" "$p" "$f" "$s" $((SECONDS - start)))")
}

run_suite native native_suite
for suite in scripts/test.d/*.sh; do
    [ -e "$suite" ] && ! $quick || continue
    run_suite "$suite" bash "$suite"
done

echo "== summary (logs in $logs/)"
printf '%s\n' "${summary[@]}"
[ ${#timeouts[@]} -eq 0 ] || printf 'time limit: %s\n' "${timeouts[@]}"
# What the whole run took, and the disk its build directories take, largest first.
echo "time: $((SECONDS / 60)) min $((SECONDS % 60)) s, packages installed included"
du -s -B 1000000 build*/ | sort -rn |
    awk '{total += $1; each = each sprintf("%s%s %d MB", NR > 1 ? ", " : "", $2, $1)}
         END {printf "disk: %d MB in build*/ (%s)\n", total, each}'
echo "$passed passed, $failed failed, $skipped skipped"

# The same figures as a block for the README, which bench/figures.sh puts in
# place: the run's time, the disk of its build directories and what it counted;
# of a whole run only.
. bench/lib.sh
$quick || {
    block_begin test-run
    wine=$(du -s -B 1000000 build-win/wineprefix 2>/dev/null | cut -f1 || true)
    printf '%s\n\n' "$(measured_line)"
    printf 'It took %d min and left %d MB in `build*/`%s: %d passed, %d failed, %d skipped.\n' \
        $((SECONDS / 60)) "$(du -s -B 1000000 build*/ | awk '{t += $1} END {print t}')" \
        "${wine:+, ${wine} MB of it the Wine prefix of the Windows suite}" \
        "$passed" "$failed" "$skipped"
    block_end
} >"$logs/figures.txt"
[ "$failed" -eq 0 ]
