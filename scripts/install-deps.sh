#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the demo need; only the
# missing ones, so a machine that has everything is left alone and no network is touched.
# With --fuzz, also clang and its libFuzzer runtime, which only `make fuzz` needs.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools libqt5x11extras5-dev
    fonts-dejavu-core libbenchmark-dev
    libjpeg62-turbo-dev
    # Qt's WebP and TIFF readers.
    qt5-image-formats-plugins
    # HEIC, AVIF and JPEG XL, which the loader decodes itself; their encoders write the tests'
    # and benchmarks' files.
    libheif-dev libjxl-dev
    # Cameras: GStreamer to build against, the sources, converters and decoders it runs, and its
    # command-line tools for trying a source description by hand.
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
    # Qt's own texts (the file dialog's) for the demo's other language.
    qttranslations5-l10n
    # The download tests make a certificate for their https server.
    openssl
    # Faces in the first crop: dlib's frontal face detector, whose model is built into it.
    libdlib-dev
)
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "error: these Debian packages are missing and this user can neither install them" >&2
    echo "       (not root) nor use sudo: ${missing[*]}" >&2
    echo "       Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
