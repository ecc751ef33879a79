# Installs the Debian packages named as arguments that are not installed yet.
# Sourced by the other scripts: install_packages PKG...
install_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" = "install ok installed" ] ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "installing: ${missing[*]}"
    # Another apt-get at work (a second suite, the system's own updates) holds
    # dpkg's lock for a while: wait for it rather than fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    $sudo apt-get "${wait[@]}" update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
}
