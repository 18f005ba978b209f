#!/usr/bin/env bash
# Opens the sample HTML report in headless Chromium and saves what it shows as a PNG, for a
# look by eye. The sample is written by the GUI tests (build/gallery/report.html); this
# script writes it first when it is missing. Needs Debian's chromium (apt-get install -y
# chromium); the tests never need it.
#   bash scripts/render-report.sh [report.html] [out.png]
set -euo pipefail
cd "$(dirname "$0")/.."

html=${1:-build/gallery/report.html}
png=${2:-${html%.html}.png}

if [ ! -f "$html" ] && [ "$html" = build/gallery/report.html ]; then
    scripts/build.sh --target sorvex_gui_tests > /dev/null
    (cd build && xvfb-run -a -s "-screen 0 1920x1080x24" tests/sorvex_gui_tests \
        --gtest_filter='ReportHtml.WritesTheSampleReport' > /dev/null)
fi

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "chromium is not installed: apt-get install -y chromium" >&2
    exit 1
fi

# --no-sandbox: the sandbox refuses to run as root, as on CI machines.
"$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1100,2600 \
    --screenshot="$(realpath -m "$png")" "file://$(realpath "$html")" 2> /dev/null
echo "$png"
