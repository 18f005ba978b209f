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
# Configure only a new folder or a changed setting: the build itself runs CMake again when
# a CMake file changed and looks for added or removed sources, and a configure costs seconds.
cache="$dir/CMakeCache.txt"
if [ ! -f "$dir/build.ninja" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$cache" 2>/dev/null \
   || ! grep -qx "SORVEX_WARNINGS_AS_ERRORS:BOOL=$werror" "$cache" 2>/dev/null; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DSORVEX_WARNINGS_AS_ERRORS="$werror" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" "$@"
echo "$dir"
