#!/usr/bin/env bash
# Builds incdeps and runs it on the example project in examples/hello.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages cmake make g++

cmake -S . -B build-example -DINCDEPS_TESTS=OFF >/dev/null
cmake --build build-example --target incdeps -j"$(nproc)"
build-example/incdeps -o build-example/hello-deps.mk examples/hello/*.c examples/hello/util/*.c
cat build-example/hello-deps.mk
