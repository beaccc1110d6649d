#!/bin/sh
# Installs every Debian package Tavistel needs to build, run and test, then
# the accessibility checker the tests run (scripts/install-ace.sh).
# Idempotent: when everything is present it only checks and returns.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config ccache clang-format
qt6-base-dev qt6-base-dev-tools qt6-webengine-dev
qt6-image-formats-plugins libqt6svg6
libgl-dev
googletest libgtest-dev libgmock-dev libbenchmark-dev
libmobi-dev libmobi-tools
libtidy-dev zlib1g-dev
weasyprint fonts-dejavu-core fonts-droid-fallback fonts-hanazono poppler-utils p7zip-full unzip zip
default-jre-headless epubcheck
clang libclang-rt-14-dev
fonts-liberation2 python3-pil xvfb xauth
chromium
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: missing packages:$missing (run as root)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi

# In CI the checker must be there; elsewhere a failed download (no network)
# only means its test is skipped.
if ! "$(dirname "$0")/install-ace.sh"; then
    [ -z "${CI:-}" ] || exit 1
    echo "install-deps: the accessibility checker is not installed; its test will be skipped" >&2
fi
