#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (GUI tests under Xvfb).
# SORVEX_SANITIZE=1 runs them all under ASan + UBSan; SORVEX_SANITIZE=thread runs the core
# tests (engine, DSP, models) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
dir=$(scripts/build.sh --dir)

case "${SORVEX_SANITIZE:-0}" in
    1 | address)
        scripts/build.sh
        # X11 and fontconfig keep allocations for the life of the process.
        export ASAN_OPTIONS=detect_leaks=0
        labels=() ;;
    thread)
        scripts/build.sh --target sorvex_core_tests
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/support/tsan.supp"
        labels=(-L core) ;;
    *)
        scripts/build.sh
        # Every header compiles on its own (not part of the program's build: seconds a header).
        scripts/build.sh --target sorvex_headers
        labels=() ;;
esac

cd "$dir"
# -noreset: Xvfb otherwise resets whenever its last client leaves, and a test process that
# connects during the reset has its connection cut (it died of SIGPIPE mid-run).
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure --timeout 600 -j "$(nproc)" "${labels[@]}"
