#!/usr/bin/env bash
# Builds incdeps and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-sanitize/) and runs the whole suite
# there: any finding, a leak included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ libgtest-dev libgmock-dev

cmake -S . -B build-sanitize -DINCDEPS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure --timeout 600 -j"$(nproc)"
