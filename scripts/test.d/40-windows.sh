#!/usr/bin/env bash
# The Windows suite: cross-builds incdeps.exe with MinGW-w64 into build-win and
# runs the end-to-end and Windows tests on it under Wine, from a native test
# build in build-win-test. Wine keeps its prefix in build-win/wineprefix and
# its server's directory in build-win/tmp, and its menu builder, which would
# write desktop menus into the home directory, is off.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ libgtest-dev libgmock-dev \
    g++-mingw-w64-x86-64-win32 wine wine64

export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Wine's server keeps its directory in the temporary directory, and leaves it there.
export TMPDIR="$PWD/build-win/tmp"
mkdir -p "$TMPDIR"

cmake --preset win
cmake --build build-win -j"$(nproc)"

# incdeps.exe must run on its own: it may import Windows' own DLLs only.
dlls=$(x86_64-w64-mingw32-objdump -p build-win/incdeps.exe | sed -n 's/^\s*DLL Name: //p')
echo "incdeps.exe imports:" $dlls
if grep -viE '^(kernel32|msvcrt|ucrtbase)\.dll$|^api-ms-win-' <<<"$dlls"; then
    echo "incdeps.exe needs DLLs beyond Windows' own" >&2
    exit 1
fi

# The first start of Wine creates its prefix, which takes a while. Wine's own
# messages on the way (the directory it created, no 32-bit Wine for the 32-bit
# helpers it tries) go to a log, shown if it fails.
if ! [ -e "$WINEPREFIX/system.reg" ]; then
    echo "creating the Wine prefix"
    mkdir -p build-win
    setarch -R wineboot -i >build-win/wineboot.log 2>&1 || { cat build-win/wineboot.log; exit 1; }
fi

cmake --preset win-test
cmake --build build-win-test -j"$(nproc)" --target end_to_end_tests windows_tests
# One Wine server serves the whole run. Left to themselves, the programs
# start a server when they find none running, and servers came and went
# within one run of the tests; a program that starts while a server leaves
# ends with "wine client error". The server started here (after any left
# from wineboot or an earlier run) stays until it is told to leave. (Each
# Windows program runs under setarch -R: see tests/CMakeLists.txt.)
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
status=0
ctest --preset win-test -j"$(nproc)" || status=$?
wineserver -k || true
wineserver -w
exit $status
