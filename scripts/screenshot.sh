#!/bin/sh
# screenshot.sh OUT_DIR: installs what is missing, builds, and runs the real
# window under Xvfb, saving start.png, books.png, resized.png, hover.png,
# pressed.png, focus.png, about.png and duplicates.png in OUT_DIR, of the
# advertisement panel panel-page.png (a page from a local server) and
# panel-picture.png, and of a run over the test books, two at once,
# two-lanes.png, running.png, stop.png, overwrite.png, overwrite-all.png,
# failures.png, failed.png, menu-failed.png and menu-finished.png.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: scripts/screenshot.sh OUT_DIR" >&2
    exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tavistel tavistel-screenshots mobi2html fitpictures core_files

# Settings of a first start, away from the user's own.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" build/tests/tavistel-screenshots "$out"
