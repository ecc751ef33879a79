#!/usr/bin/env bash
# Builds incdeps with its tests and runs every test: the native suite first,
# then each further suite in scripts/test.d/, in name order.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages cmake make g++ libgtest-dev libgmock-dev fuse3 python3-fusepy

cmake -S . -B build -DINCDEPS_TESTS=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

for suite in scripts/test.d/*.sh; do
    [ -e "$suite" ] || continue
    echo "== $suite"
    bash "$suite"
done
