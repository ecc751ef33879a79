# shellcheck shell=bash
# Sourced by the benchmark scripts: what every one of them prints the same way.
# A figure of bench/README.md is printed between two marker lines,
#   <!-- figures: NAME -->  and  <!-- end -->,
# which bench/figures.sh finds in a script's output and puts in place of the
# block of the same name in bench/README.md.

# measured_line: when, at which commit and on what the figures were taken.
measured_line() {
    local here commit compiler
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    # Changed documents and bounds, which the figures are written into, do
    # not make the commit another.
    commit=$(git -C "$here" rev-parse --short=7 HEAD 2>/dev/null || echo unknown)
    [ -z "$(git -C "$here" status --porcelain -- . ':!*.md' ':!bench/instruction_bounds.txt' 2>/dev/null)" ] ||
        commit+=" with changes"
    compiler=$(${CXX:-g++} --version 2>/dev/null | sed -n 1p | sed 's/ (.*)//')
    printf 'Measured on %s at commit %s (version %s), %s, on %s, %s cores, %s GiB, Linux %s; load average %s at the start.\n' \
        "$(date -u '+%Y-%m-%d %H:%M UTC')" "$commit" \
        "$(sed -n 's/^project(incdeps VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")" \
        "$compiler" \
        "$(lscpu | awk -F: '/^Model name/ {gsub(/^ +/, "", $2); print $2; exit}')" \
        "$(nproc)" "$(awk '/^MemTotal/ {printf "%.0f", $2 / 1048576}' /proc/meminfo)" \
        "$(uname -r)" "$(cut -d' ' -f1 /proc/loadavg)"
}

# incdeps_to_judge [INCDEPS]: the binary given, or incdeps built in build/.
incdeps_to_judge() {
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    if [ $# -ge 1 ]; then
        realpath "$1"
        return
    fi
    cmake -S "$here" --preset native >/dev/null
    cmake --build "$here/build" -j2 --target incdeps >/dev/null
    echo "$here/build/incdeps"
}

block_begin() { echo "<!-- figures: $1 -->"; }
block_end() { echo "<!-- end -->"; }
