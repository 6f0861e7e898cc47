# Sourced by run.sh and test.sh: installs the Debian packages a fresh machine lacks, then builds.
VORN_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql
               qt6-translations-l10n libgl1-mesa-dev libssl-dev libzip-dev libxlsxwriter-dev
               libkainjow-mustache-dev libsqlite3-dev libpq-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-noto-cjk)

vorn_install_missing() {
    local missing=()
    for p in "${VORN_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# vorn_build [preset]: "default" builds into build/ (tests), "sanitize" into build-sanitize/, "release"
# into build-release/ (the optimised program folder of run.sh, without tests).
vorn_build() {
    local preset="${1:-default}"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -- -j"${VORN_JOBS:-$(nproc)}"
}
