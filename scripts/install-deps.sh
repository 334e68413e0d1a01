#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

packages=(
    cmake g++ make ninja-build ccache pkg-config
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libcurl4-gnutls-dev
    libgtest-dev libbenchmark-dev libgnutls28-dev
    clang libclang-rt-14-dev
    lilv-utils
    xvfb xauth x11-utils valgrind
    fonts-ipafont-gothic
)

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
