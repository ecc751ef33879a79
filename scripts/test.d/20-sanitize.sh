#!/usr/bin/env bash
# Builds incdeps and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-sanitize/) and runs the whole suite
# there: any finding, a leak included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ libgtest-dev libgmock-dev

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --workflow --preset sanitize
