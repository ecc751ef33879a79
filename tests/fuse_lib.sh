# Sourced by the test scripts that need the FUSE file system of
# tests/casefold_fs.py: mounts it at $tmp/mnt over the directory $tmp/root ($tmp
# a fresh directory), unmounts it and removes $tmp on exit, and defines
# check NAME WANT GOT, which prints a difference and sets fail=1, and
# check_refusals, for rows of outputs that must be refused. Skips the
# script (77) where FUSE cannot mount here: no /dev/fuse, no python3-fusepy,
# no right to mount. Needs $here, the directory of the scripts; $fs_mode, if
# set, is the file system's option (--vfat).
python=/usr/bin/python3
skip() { echo "skipped: $*"; exit 77; }
[ -c /dev/fuse ] || skip "no /dev/fuse"
"$python" -c 'import fusepy' 2>/dev/null || skip "python3-fusepy is not installed"

tmp=$(mktemp -d)
mkdir "$tmp/root" "$tmp/mnt"
"$python" "$here/casefold_fs.py" ${fs_mode:+"$fs_mode"} "$tmp/root" "$tmp/mnt" 2>"$tmp/fs.log" &
fs=$!
cleanup() {
    cd /
    if mountpoint -q "$tmp/mnt"; then
        fusermount3 -u "$tmp/mnt" 2>/dev/null || fusermount -u "$tmp/mnt" 2>/dev/null ||
            umount "$tmp/mnt" || true
    fi
    kill "$fs" 2>/dev/null || true
    wait "$fs" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
for _ in $(seq 100); do
    mountpoint -q "$tmp/mnt" && break
    kill -0 "$fs" 2>/dev/null || break
    sleep 0.1
done
mountpoint -q "$tmp/mnt" || skip "cannot mount a FUSE file system here: $(tail -n 1 "$tmp/fs.log")"

fail=0
check() {  # NAME WANT GOT
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  want: %q\n  got:  %q\n' "$1" "$2" "$3"
        fail=1
    fi
}

# Reads rows "NAME|OUTPUT|SOURCE|STATUS|MESSAGE" from standard input: each run
# `incdeps -o OUTPUT SOURCE` must end with that status and message, leaving
# $source_text in $source_file and the files of $tmp/root as $files: nothing
# emptied, nothing created.
refused="output file is also a source"
missing="No such file or directory"
check_refusals() {
    local name out src status_want message status
    while IFS='|' read -r name out src status_want message; do
        status=0
        "$incdeps" -o "$out" "$src" 2>"$tmp/err" || status=$?
        check "$name: status" "$status_want" "$status"
        check "$name: message" "$message" "$(cat "$tmp/err")"
        check "$name: source" "$source_text" "$(cat "$source_file")"
        check "$name: files" "$files" "$(ls "$tmp/root" | xargs)"
    done
}
