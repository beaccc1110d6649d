#!/bin/sh
# cmake --install into a scratch prefix; the installed converter, started
# through its link in bin/, must find its tools and convert the sample book;
# the desktop entry and the icon must be in place.
set -eu
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tavistel bin/tavistel-convert lib/tavistel/core/mobi2html lib/tavistel/core/fitpictures \
         lib/tavistel/core/Template/oebps.opf \
         lib/tavistel/core/guide.html share/applications/tavistel.desktop \
         share/icons/hicolor/256x256/apps/tavistel.png; do
    [ -e "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
grep -q '^MimeType=application/x-mobipocket-ebook;application/vnd.amazon.mobi8-ebook;$' "$prefix/share/applications/tavistel.desktop"
"$prefix/bin/tavistel-convert" --output-dir "$prefix/out" "$source/samples/sample.azw"
[ -s "$prefix/out/sample.epub" ] || { echo "no EPUB from the installed converter" >&2; exit 1; }
