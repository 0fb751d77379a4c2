#!/bin/bash
# Regenerates the two bitmap images in images/ from their vector sources. The PNGs are
# committed, so only someone who changes slider.svg or the emblem needs to run this.
# Needs g++, pkg-config and the Qt 5 Gui and Svg development files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O1 -fPIC -Wall -Wextra "$root/scripts/make-artwork.cpp" -o "$work/make-artwork" \
    $(pkg-config --cflags --libs Qt5Gui Qt5Svg)
QT_QPA_PLATFORM=offscreen "$work/make-artwork" "$root/images"
echo "wrote images/slider.png and images/microlecture_default_cover.png"
