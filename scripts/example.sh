#!/usr/bin/env bash
# Builds incdeps, then builds the example project in examples/hello with make,
# which keeps a dependency file per source up to date through incdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages cmake make g++

cmake --preset example >/dev/null
cmake --build build-example --target incdeps -j"$(nproc)"
rm -rf build-example/hello
cp -R examples/hello build-example/hello
make -C build-example/hello INCDEPS="$PWD/build-example/incdeps"
cat build-example/hello/main.d
build-example/hello/hello
