#!/usr/bin/env bash
# Unpacks the Linux 6.1 tree (Debian's linux-source-6.1) as a benchmark
# corpus: DIR/linux-source-6.1/, and DIR/c-files.txt with the sorted list of
# its .c files, relative to the tree.
#   bash bench/corpus.sh [DIR]            (DIR defaults to /tmp/incdeps-corpus)
#   SAMPLE=16 bash bench/corpus.sh DIR    (every 16th .c file of the sorted list
#                                          only, and only those unpacked)
# The sample of N is the files at 1, N + 1, 2N + 1, ... of the sorted list.
set -euo pipefail
dir=${1:-/tmp/incdeps-corpus}
sample=${SAMPLE:-1}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
install_packages linux-source-6.1 xz-utils

tarball=/usr/src/linux-source-6.1.tar.xz
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
tree=$dir/linux-source-6.1
every() { awk -v n="$1" 'NR % n == 1 || n == 1'; }
if [ -e "$dir/.unpacked" ]; then
    (cd "$tree" && find . -name '*.c' -type f | sed 's|^\./||' | LC_ALL=C sort) | every "$sample" \
        >"$dir/c-files.txt"
elif [ "$sample" -eq 1 ]; then
    rm -rf "$tree"
    echo "unpacking $tarball into $dir"
    tar -xJf "$tarball" -C "$dir"
    touch "$dir/.unpacked"
    (cd "$tree" && find . -name '*.c' -type f | sed 's|^\./||' | LC_ALL=C sort) >"$dir/c-files.txt"
elif [ ! -e "$dir/.unpacked-every-$sample" ]; then
    rm -rf "$tree" "$dir"/.unpacked-every-*
    echo "unpacking every ${sample}th .c file of $tarball into $dir"
    # Regular files only, as find -type f: the tree holds links named *.c.
    tar -tvJf "$tarball" | awk '/^-/ && /\.c$/ {sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, ""); print}' |
        sed 's|^linux-source-6\.1/||' | LC_ALL=C sort | every "$sample" >"$dir/c-files.txt"
    sed 's|^|linux-source-6.1/|' "$dir/c-files.txt" >"$dir/members.txt"
    tar -xJf "$tarball" -C "$dir" -T "$dir/members.txt"
    rm "$dir/members.txt"
    touch "$dir/.unpacked-every-$sample"
fi
echo "$dir/c-files.txt: $(wc -l <"$dir/c-files.txt") files," \
    "$(cd "$tree" && xargs -a "$dir/c-files.txt" cat | wc -c) bytes"
