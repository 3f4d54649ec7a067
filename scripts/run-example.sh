#!/usr/bin/env bash
# Builds VELMORA in build/ and runs it on the bundled example network
# examples/retea.RAW: in the window when a display is there, otherwise the
# whole workflow through velmora-cli. The files it writes land beside the
# example (examples/retea.RAP, .PRO, .TXT, ...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j"$(nproc)"

example="$root/examples/retea.RAW"
gui="$root/build/src/gui/velmora"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$gui" ]]; then
  exec "$gui" "$example"
fi

cli="$root/build/velmora-cli"
# The example's distances were measured on the ground: reduce them.
commands=(provisional adjust2d adjust2d adjust1d radiate)
help="$("$cli" --help)"
if [[ "$help" != *"built without Qt"* ]]; then
  commands+=(plot "$root/examples/retea.png")
fi
if [[ "$help" != *".pdf and .svg not available"* ]]; then
  commands+=(plan "$root/examples/retea.pdf")
fi
commands+=(plan "$root/examples/retea.dxf" export "$root/examples/retea.geojson" export "$root/examples/retea.csv")
echo "+ velmora-cli --reduce examples/retea.RAW ${commands[*]}"
"$cli" --reduce "$example" "${commands[@]}"
echo
echo "Written beside the example: $(cd "$root/examples" && ls retea.RAP retea.PRO retea.TXT retea.1TXT retea.RAD retea.png retea.pdf retea.dxf retea.geojson retea.csv 2>/dev/null | tr '\n' ' ')"
echo "The report: examples/retea.RAP"
