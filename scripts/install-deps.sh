#!/usr/bin/env bash
# Installs the Debian 12 packages Sorvex needs to build, test and run, skipping those
# already present. Needs root or sudo.
set -euo pipefail

packages=(
    cmake g++ ninja-build pkg-config ccache
    juce-modules-source libfftw3-dev
    libcurl4-openssl-dev zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev libmpg123-dev
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    googletest libgtest-dev libbenchmark-dev
    fonts-nanum fonts-dejavu-core xvfb xauth
    poppler-utils lame
)

# The package database unchanged since the last complete check of this same list: nothing
# can be missing, and the check costs no query at all.
cd "$(dirname "$0")/.."
stamp=build/.packages-checked
list=$(printf '%s\n' "${packages[@]}")
if [ -f "$stamp" ] && [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$(cat "$stamp")" = "$list" ]; then
    exit 0
fi
remember() { mkdir -p build && printf '%s\n' "$list" > "$stamp"; }

# One query for all of them: a query per package took seconds on every start.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null \
            | awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
    grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    remember
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
remember
