#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
dir=$(scripts/build.sh | tail -n 1)

if [ "${SORVEX_SANITIZE:-0}" = "1" ]; then
    # X11 and fontconfig keep allocations for the life of the process.
    export ASAN_OPTIONS=detect_leaks=0
fi

cd "$dir"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 600 -j "$(nproc)"
