#!/usr/bin/env bash
# Retakes the README's pictures, docs/main-window.png, docs/drawing.png,
# docs/plan.png and docs/statistics.png (the exported plan's two pages),
# from the real program on the example network, under a virtual display
# (xvfb-run). The example is worked on in a folder of its own, so nothing is
# written beside examples/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/setup-deps.sh" xvfb xauth
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j"$(nproc)" --target velmora-screenshots

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
work="$tmp/lucru"
mkdir "$work"
cp "$root/examples/retea.RAW" "$root/examples/retea.REP" "$work/"
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/src/gui/velmora-screenshots" "$work/retea.RAW" "$root/docs" \
  >/dev/null
echo "Retaken: docs/main-window.png docs/drawing.png docs/plan.png docs/statistics.png"
