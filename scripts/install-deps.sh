#!/usr/bin/env bash
# Installs the Debian packages that building and running need, when missing.
#   install-deps.sh           what `make run` needs: the compilers, JUCE and its libraries, a Japanese font
#   install-deps.sh --tests   that and what only the tests use (the DAW, the virtual display, valgrind,
#                             the sanitizer compiler, the LV2 tools, sox as a strict WAV reader), so a user
#                             who only builds gets no DAW
set -euo pipefail

packages=(
    cmake g++ make ninja-build ccache pkg-config
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libcurl4-gnutls-dev
    libgtest-dev libbenchmark-dev libgnutls28-dev
    fonts-ipafont-gothic
)

test_packages=(
    clang libclang-rt-14-dev
    lilv-utils lv2-dev sordi
    sox
    xvfb xauth x11-utils valgrind
    ardour
    clang-format
)

case "${1:-}" in
    "") ;;
    --tests) packages+=("${test_packages[@]}") ;;
    *) echo "usage: install-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
