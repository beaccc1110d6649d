#!/bin/sh
# Installs the accessibility checker Ace (scripts/ace-check.sh runs it) into
# tools/ace/node_modules, exactly as tools/ace/package-lock.json pins it. No
# package script runs, so npm downloads no browser: Ace drives Debian's
# chromium (scripts/install-deps.sh installs it). Node.js and npm come from
# Debian when the machine has none. Idempotent: an install made from the same
# lock file is kept.
set -eu
ace="$(cd "$(dirname "$0")/.." && pwd)/tools/ace"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-ace: Node.js and npm are missing (run as root)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends nodejs npm
fi
stamp="$ace/node_modules/.installed-lock.json"
if cmp -s "$ace/package-lock.json" "$stamp"; then
    exit 0
fi
(cd "$ace" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
cp "$ace/package-lock.json" "$stamp"
