# Shared by the make client tests, which source it after setting `incdeps`,
# `source_dir` and `what` (a word for the temporary folder) and defining
# `build` (runs their make with its arguments, quietly unless it fails) and
# `up_to_date` (whether their make has nothing left to do): a copy of
# examples/hello in a fresh temporary folder, failure counting, and the check
# that touching one file rebuilds exactly what depends on it.

work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-$what-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$source_dir/examples/hello" "$work/hello"
cd "$work/hello"
rm -f hello deps.mk .depend ./*.o util/*.o

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# check_touch FILE WANT: sets every file to one old time, makes FILE an hour
# newer (BSD make compares whole seconds), runs the build, and compares the
# files it wrote (those now newer than FILE, sorted, each followed by a blank)
# with WANT.
old=946684800  # 2000-01-01
check_touch() {
    local file=$1 want=$2 got
    find . -exec touch -d "@$old" {} +
    touch -d "@$((old + 3600))" "$file"
    # up_to_date answers for the goal, hello (GNU make -q does not remake deps.mk).
    if [[ $want == *hello* ]] && up_to_date; then fail "$file touched: said to be up to date"; fi
    build
    got=$(find . -type f -newer "$file" | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "$file touched: rebuilt '$got', want '$want'"
    up_to_date || fail "$file touched: not up to date after the build"
}
