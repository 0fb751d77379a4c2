#!/bin/bash
# Regenerates the sample cover packages in demo/covers from make-sample-covers.cpp. The PNGs
# are committed, so only someone who changes the artwork needs to run this.
# Needs g++, pkg-config and the Qt 5 Gui development files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O1 -fPIC -Wall -Wextra "$root/scripts/make-sample-covers.cpp" \
    -o "$work/make-sample-covers" $(pkg-config --cflags --libs Qt5Gui)
rm -rf "$root/demo/covers"
QT_QPA_PLATFORM=offscreen "$work/make-sample-covers" "$root/demo/covers"
echo "wrote demo/covers"
