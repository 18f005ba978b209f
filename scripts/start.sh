#!/usr/bin/env bash
# Installs what is missing, builds and starts the workbench. Without a display it runs
# under Xvfb. Arguments go to the program (for example: --shot out/).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh --target Sorvex
dir=$(scripts/build.sh --dir)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$dir/Sorvex" "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$dir/Sorvex" "$@"
