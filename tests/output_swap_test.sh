#!/usr/bin/env bash
# The output's name swapped between the check and the open: a source on the
# FUSE file system of tests/casefold_fs.py is slow to look up (a network
# file system's lookup), and while the output guard waits for it, the
# output's name becomes a symbolic link to another source. The file opened
# is then that source, which the run must refuse, not empty. The output has
# two hard links, so that the guard looks every source up.
# Skips (77) where FUSE cannot mount here (tests/fuse_lib.sh).
#   output_swap_test.sh INCDEPS
set -euo pipefail
incdeps=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/fuse_lib.sh"

mkdir "$tmp/work"
cd "$tmp/work"
source_text='#include "a.h"'
printf '%s\n' "$source_text" >a.c
printf 'old rules\n' >out.mk
ln out.mk out2.mk
ln -s a.c link
# In the file system's own directory, so that the kernel has not looked it up.
printf '#include "s.h"\n' >"$tmp/root/slow-lookup.c"

touch "$tmp/root/.hold"
status=0
"$incdeps" -o out.mk a.c "$tmp/mnt/slow-lookup.c" 2>"$tmp/err" &
run=$!
for _ in $(seq 1000); do
    [ -e "$tmp/root/.held" ] && break
    sleep 0.01
done
check "the guard waited for the slow source" yes "$([ -e "$tmp/root/.held" ] && echo yes || echo no)"
mv -T link out.mk
rm "$tmp/root/.hold"
wait "$run" || status=$?
check "status" 1 "$status"
check "message" "out.mk: $refused" "$(cat "$tmp/err")"
check "the source the output's name now leads to" "$source_text" "$(cat a.c)"
check "the output's other name" "old rules" "$(cat out2.mk)"
# The run did not create the file it opened: it leaves the name alone.
check "the output's name, now the link" yes "$([ -L out.mk ] && echo yes || echo no)"
[ "$fail" -eq 0 ] && echo "output_swap: the file opened is judged"
exit "$fail"
