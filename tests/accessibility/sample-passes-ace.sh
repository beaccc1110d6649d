#!/bin/sh
# The sample book on both routes: the accessibility checker finds nothing
# critical or serious in either EPUB. Without the checker (scripts/install-ace.sh)
# the test is skipped, except in CI, where it must run.
# usage: sample-passes-ace.sh BUILD SOURCE
set -eu
build=$1
source=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for route in pages reflow; do
    "$build/bin/tavistel-convert" --layout "$route" --overwrite --output-dir "$out/$route" "$source/samples/sample.azw"
done
status=0
"$source/scripts/ace-check.sh" "$out/pages/sample.epub" "$out/reflow/sample.epub" || status=$?
if [ "$status" -eq 2 ] && [ -z "${CI:-}" ]; then
    exit 77
fi
exit "$status"
