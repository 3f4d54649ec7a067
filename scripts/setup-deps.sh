#!/usr/bin/env bash
# Installs the Debian packages that building and testing VELMORA need, only
# those that are missing. Extra package names may be given as arguments
# (for example xvfb xauth for screenshots of the window).
set -euo pipefail

# clang and its runtime build the fuzzer of the readers (libFuzzer). Qt's own
# translations give Qt's dialogs Romanian texts where Debian ships them;
# gdal-bin reads the exported files back in the tests. OpenBLAS becomes the
# BLAS of the sparse factor through Debian's alternatives (its priority is
# above the reference BLAS): three to four times faster on large networks.
packages=(build-essential cmake libgtest-dev libbenchmark-dev libboost-math-dev libsuitesparse-dev libopenblas0-pthread
  libproj-dev proj-bin
  qt6-base-dev qt6-svg-dev qt6-translations-l10n fonts-liberation2 clang libclang-rt-14-dev gdal-bin "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]} == 0)) && exit 0

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
