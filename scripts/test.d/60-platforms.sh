#!/usr/bin/env bash
# Other machines and libraries (doc/platforms.md): builds incdeps for s390x
# (big-endian), arm64 and i686 (32-bit) with Debian's cross compilers, static,
# and natively with clang and libc++, each in its own build-NAME/ directory, and
# runs the end-to-end and hostile-input suites of the native test build in
# build/ against each binary: s390x and arm64 under qemu-user, i686 and libc++
# directly. Then the BSD make recipes of the make client tests, with bmake.
# Every step runs; any failure fails the script at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ gcc libgtest-dev libgmock-dev \
    g++-s390x-linux-gnu g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user-static \
    clang-14 libc++-14-dev libc++abi-14-dev bmake python3

failed=()
step() {
    local name=$1
    shift
    echo "-- $name"
    "$@" || failed+=("$name")
}

cmake --preset native >/dev/null
cmake --build build -j"$(nproc)" --target end_to_end_tests hostile_input_tests

# What the ELF header and program headers say of a binary, to check that a
# build made what it was asked for.
elf_is() {
    local exe=$1 machine=$2 data=$3 linking=$4 headers
    headers=$(readelf -h -l "$exe")
    grep -q "Machine: .*$machine" <<<"$headers" || { echo "$exe: not $machine"; return 1; }
    grep -q "Data: *2's complement, $data endian" <<<"$headers" || { echo "$exe: not $data-endian"; return 1; }
    if [ "$linking" = static ] && grep -q INTERP <<<"$headers"; then
        echo "$exe: linked dynamically"
        return 1
    fi
}

# NAME: configures incdeps alone in build-NAME by its preset, and builds it.
build_incdeps() {
    cmake --preset "$1" >/dev/null && cmake --build "build-$1" -j"$(nproc)" --target incdeps
}

# NAME [WRAPPER]: the process suites against build-NAME/incdeps.
suites() {
    local suite status=0
    for suite in end_to_end_tests hostile_input_tests; do
        INCDEPS_EXE="$PWD/build-$1/incdeps" INCDEPS_WRAPPER="${2:-}" \
            build/tests/$suite --gtest_brief=1 || status=1
    done
    return $status
}

# name    machine (as readelf names it)  byte order  emulator
while read -r name machine data emulator; do
    if ! step "$name: build" build_incdeps "$name"; then
        continue
    fi
    step "$name: static $machine, $data-endian" elf_is "build-$name/incdeps" "$machine" "$data" static
    step "$name: suites${emulator:+ under $emulator}" suites "$name" "$emulator"
done <<'EOF'
s390x     S/390                          big         qemu-s390x-static
aarch64   AArch64                        little      qemu-aarch64-static
i686      80386                          little
EOF

# clang and libc++: the binary must load libc++, not libstdc++.
uses_libcxx() {
    local needed
    needed=$(readelf -d build-libcxx/incdeps | grep NEEDED)
    grep -q 'libc++\.so' <<<"$needed" && ! grep -q 'libstdc++' <<<"$needed" ||
        { echo "build-libcxx/incdeps needs: $needed"; return 1; }
}
# The preset leaves the C++ runtime shared, so that the check above can see
# which one the binary uses.
if step "libc++: build" build_incdeps libcxx; then
    step "libc++: linked with libc++" uses_libcxx
    step "libc++: suites" suites libcxx
fi

step "bmake: the BSD make recipes" bash tests/bsd_make_client_test.sh build/incdeps .

if [ ${#failed[@]} -ne 0 ]; then
    printf 'failed: %s\n' "${failed[@]}"
    exit 1
fi
echo "s390x, arm64, i686, libc++ and bmake: passed"
