#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the demo need; only the
# missing ones, so a machine that has everything is left alone and no network is touched.
# With --fuzz, also clang and its libFuzzer runtime, which only `make fuzz` needs; with --qt6,
# Qt 6's packages in place of Qt 5's (`make ... QT=6`).
set -euo pipefail

qt=5
fuzz=0
for arg in "$@"; do
    case "$arg" in
        --fuzz) fuzz=1 ;;
        --qt6) qt=6 ;;
        *) echo "error: unknown option $arg" >&2; exit 2 ;;
    esac
done

packages=(
    cmake make g++ pkg-config
    fonts-dejavu-core libbenchmark-dev
    libjpeg62-turbo-dev
    # djpeg: the benchmarks' baseline for decoding a JPEG, whole and at an eighth of its size.
    libjpeg-turbo-progs
    # HEIC, AVIF and JPEG XL, which the loader decodes itself; their encoders write the tests'
    # and benchmarks' files.
    libheif-dev libdav1d-dev libjxl-dev
    # The window translucency check asks the X server for its compositor through xcb.
    libxcb1-dev
    # Cameras: GStreamer to build against, the sources, converters and decoders it runs, and its
    # command-line tools for trying a source description by hand.
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
    # The download tests make a certificate for their https server.
    openssl
    # Faces in the first crop: dlib's frontal face detector, whose model is built into it.
    libdlib-dev
)
if [ "$qt" = 6 ]; then
    packages+=(
        qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-tools-dev qt6-tools-dev-tools
        qt6-l10n-tools qt6-qpa-plugins
        # Qt's WebP and TIFF readers.
        qt6-image-formats-plugins
        # Qt's own texts (the file dialog's) for the demo's other language.
        qt6-translations-l10n
    )
else
    packages+=(
        qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttools5-dev qttools5-dev-tools
        # Qt's WebP and TIFF readers.
        qt5-image-formats-plugins
        qttranslations5-l10n
    )
fi
if [ "$fuzz" = 1 ]; then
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
