# Shared by scripts/run and scripts/test: installs missing Debian packages and builds.
# shellcheck shell=bash

die() {
    printf 'halvora: %s\n' "$*" >&2
    exit 1
}

# Packages needed to build the widget at all.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-wayland libxcb1-dev fonts-noto-core
    fonts-dejavu-core)

missing_packages() {
    local pkg status
    for pkg in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ $status == "install ok installed" ]] || printf '%s\n' "$pkg"
    done
}

# Installs whatever of the named packages is missing, as root or through sudo.
ensure_packages() {
    command -v dpkg-query >/dev/null 2>&1 ||
        die "this set-up needs a Debian-based system (dpkg and apt-get were not found)"
    local missing
    mapfile -t missing < <(missing_packages "$@")
    ((${#missing[@]})) || return 0

    local -a as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null 2>&1 ||
            die "these packages are missing and installing them needs root or sudo: ${missing[*]}"
        as_root=(sudo)
    fi
    printf 'halvora: installing %s\n' "${missing[*]}"
    local log
    log=$(mktemp)
    # Several installs at once (two scripts, say) wait for each other instead of failing.
    local -a apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    if ! "${as_root[@]}" "${apt[@]}" update -q >"$log" 2>&1 ||
        ! "${as_root[@]}" "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}" \
            >>"$log" 2>&1; then
        tail -n 15 "$log" >&2
        rm -f "$log"
        die "could not install: ${missing[*]} (apt-get's last lines are above)"
    fi
    rm -f "$log"
    mapfile -t missing < <(missing_packages "$@")
    ((${#missing[@]} == 0)) || die "still missing after apt-get: ${missing[*]}"
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    mkdir -p "$dir"
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || {
        tail -n 30 "$dir/configure.log" >&2
        die "cmake could not configure the build (the full log is $dir/configure.log)"
    }
    cmake --build "$dir" -- -k 0 || die "the build failed (the compiler's messages are above)"
}
