#!/usr/bin/env bash
# Runs the end-to-end suites with every incdeps process under valgrind's
# memcheck: an error or a leak makes that process exit with 99, which fails
# its test. Uses the native build in build/. tests/valgrind.supp says what is
# still reachable at exit by design.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ libgtest-dev libgmock-dev valgrind

cmake --preset native >/dev/null
cmake --build build -j"$(nproc)"
export INCDEPS_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=all --suppressions=$PWD/tests/valgrind.supp"
export INCDEPS_SKIP_SLOW="under memcheck it takes 40 s, for the read loop the 200 MB row covers"
for suite in end_to_end_tests hostile_input_tests; do
    echo "== $suite under valgrind"
    build/tests/$suite --gtest_brief=1
    echo "$suite: passed"
done
