#!/usr/bin/env bash
# Configures and builds Sorvex. SORVEX_SANITIZE=1 builds with ASan + UBSan in build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${SORVEX_SANITIZE:-0}" = "1" ]; then
    dir=build-sanitize; type=Sanitize
else
    dir=build; type=Release
fi

export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
cmake --build "$dir" -j "$(nproc)" "$@"
echo "$dir"
