#!/usr/bin/env bash
# Configures and builds Sorvex; arguments go to the build (for example -j3 or --target X).
# SORVEX_SANITIZE=1 builds with ASan + UBSan in build-sanitize/, SORVEX_SANITIZE=thread
# with ThreadSanitizer in build-tsan/. With CI=true warnings are errors.
# `scripts/build.sh --dir` prints the build folder and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${SORVEX_SANITIZE:-0}" in
    0 | "")         dir=build; type=Release ;;
    1 | address)    dir=build-sanitize; type=Sanitize ;;
    thread)         dir=build-tsan; type=ThreadSanitize ;;
    *)              echo "SORVEX_SANITIZE must be 1 (address and undefined behaviour) or thread" >&2; exit 2 ;;
esac

if [ "${1:-}" = "--dir" ]; then
    echo "$dir"
    exit 0
fi

werror=OFF
if [ "${CI:-}" = "true" ]; then
    werror=ON
fi

# The same settings as the compiler launcher in CMakeLists.txt, for ccache run directly.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD"
export CCACHE_INODECACHE=true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DSORVEX_WARNINGS_AS_ERRORS="$werror" >/dev/null
cmake --build "$dir" -j "$(nproc)" "$@"
echo "$dir"
