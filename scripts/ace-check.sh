#!/bin/sh
# ace-check.sh BOOK.epub...: runs the accessibility checker (Ace, installed by
# scripts/install-ace.sh into tools/ace/) on each EPUB. One line a book:
#   <book>: <n> critical <n> serious <n> moderate <n> minor
# then each critical and serious finding, indented: impact, rule, file, what.
# Exit status 1 when a book has a critical or serious finding or cannot be
# checked, 2 when Ace is not installed.
# ACE names ace.js (default: tools/ace/node_modules/@daisy/ace-cli/bin/ace.js);
# CHROMIUM the browser it drives (default: /usr/bin/chromium).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
ace=${ACE:-$top/tools/ace/node_modules/@daisy/ace-cli/bin/ace.js}
chromium=${CHROMIUM:-/usr/bin/chromium}
if [ ! -f "$ace" ] || [ ! -x "$chromium" ] || ! command -v node >/dev/null; then
    echo "ace-check: Ace is not installed (run scripts/install-ace.sh)" >&2
    exit 2
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Ace keeps its settings and logs in the XDG folders: a private set of them
# leaves the user's own alone. It starts the browser without its sandbox,
# which root needs.
export XDG_CONFIG_HOME="$out/xdg" XDG_DATA_HOME="$out/xdg" XDG_CACHE_HOME="$out/xdg"
export PUPPETEER_EXECUTABLE_PATH="$chromium"
bad=0
n=0
for book in "$@"; do
    n=$((n + 1))
    report="$out/$n"
    if ! node "$ace" --silent --force --outdir "$report" "$book" >"$out/log" 2>&1 || [ ! -f "$report/report.json" ]; then
        echo "$book: Ace could not check it"
        sed 's/^/    /' "$out/log"
        bad=1
        continue
    fi
    node -e '
        const report = require(process.argv[1]);
        const counts = { critical: 0, serious: 0, moderate: 0, minor: 0 };
        const lines = [];
        for (const subject of report.assertions || []) {
            for (const a of subject.assertions || []) {
                const impact = a["earl:test"]["earl:impact"];
                counts[impact] = (counts[impact] || 0) + 1;
                if (impact === "critical" || impact === "serious") {
                    const what = a["earl:result"]["dct:description"].replace(/\s+/g, " ");
                    lines.push(`    ${impact} ${a["earl:test"]["dct:title"]} ${subject["earl:testSubject"].url}: ${what}`);
                }
            }
        }
        console.log(`${process.argv[2]}: ${Object.entries(counts).map(([k, v]) => `${v} ${k}`).join(" ")}`);
        for (const line of lines) console.log(line);
        process.exit(counts.critical + counts.serious > 0 ? 1 : 0);
    ' "$report/report.json" "$book" || bad=1
done
exit $bad
