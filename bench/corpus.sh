#!/usr/bin/env bash
# Unpacks the Linux 6.1 tree (Debian's linux-source-6.1) as a benchmark
# corpus: DIR/linux-source-6.1/, and DIR/c-files.txt with the sorted list of
# its .c files, relative to the tree.
#   bash bench/corpus.sh [DIR]     (DIR defaults to /tmp/incdeps-corpus)
set -euo pipefail
dir=${1:-/tmp/incdeps-corpus}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
install_packages linux-source-6.1 xz-utils

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
tree=$dir/linux-source-6.1
if [ ! -e "$dir/.unpacked" ]; then
    rm -rf "$tree"
    echo "unpacking /usr/src/linux-source-6.1.tar.xz into $dir"
    tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$dir"
    touch "$dir/.unpacked"
fi
(cd "$tree" && find . -name '*.c' -type f | sed 's|^\./||' | LC_ALL=C sort) >"$dir/c-files.txt"
echo "$dir/c-files.txt: $(wc -l <"$dir/c-files.txt") files," \
    "$(cd "$tree" && xargs -a "$dir/c-files.txt" cat | wc -c) bytes"
