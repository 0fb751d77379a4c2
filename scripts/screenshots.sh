#!/usr/bin/env bash
# Makes the README's screenshots: builds the demo, runs it under a virtual X server (real fonts,
# real window system) and lets it walk every panel through its main steps, once in English and
# once in German. The pictures land in docs/screenshots/en/ and docs/screenshots/de/.
#   scripts/screenshots.sh            # then look at every picture before committing them
set -euo pipefail
cd "$(dirname "$0")/.."

# The virtual X server is only needed here, so `make test` does not ask for it.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
    echo "Installing xvfb and xauth for the screenshots"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends xvfb xauth
fi

make --no-print-directory build

out=docs/screenshots
# A home of its own: the user's settings, avatar and cover library stay out of the pictures.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

shoot() {
    local lang=$1 dir=$2
    rm -rf "$dir"
    HOME="$home" XDG_RUNTIME_DIR="$home" LANG=C.UTF-8 \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        build/bin/avatarkit-demo --lang "$lang" --camera "${CAMERA:-test}" --screenshot "$dir"
}
shoot en "$out/en"
shoot de "$out/de"
echo "Screenshots in $out/: look at each of them before committing."
