#!/bin/sh
# convert-and-check.sh BOOK...: converts each book on both routes and runs the
# validator on every EPUB that ends "Finished". One line a book and route:
#   <route> <book>: <the converter's line> [<errors> errors <warnings> warnings]
# and the notices the converter printed, indented. Exit status 1 when a
# "Finished" EPUB has validator errors or the converter ended by a signal.
# BUILD names the build folder (default: build beside this script's folder).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build=${BUILD:-$top/build}
convert="$build/bin/tavistel-convert"
epubcheck=${EPUBCHECK:-/usr/share/java/epubcheck.jar}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bad=0
for book in "$@"; do
    for route in pages reflow; do
        dir="$out/$route"
        mkdir -p "$dir"
        status=0
        line=$(timeout 600 "$convert" --layout "$route" --overwrite --output-dir "$dir" "$book" 2>"$out/stderr") \
            || status=$?
        [ "$status" -le 1 ] || bad=1
        line=${line#"$book: "}
        verdict=""
        if [ "$line" = Finished ]; then
            name=$(basename "$book")
            epub="$dir/${name%.*}.epub"
            verdict=$(java -jar "$epubcheck" "$epub" 2>&1 | awk '
                /^Messages:/ { e = $5; w = $8 } END { printf "%s errors %s warnings", e == "" ? 0 : e, w == "" ? 0 : w }')
            case $verdict in 0\ errors*) ;; *) bad=1 ;; esac
        fi
        echo "$route $(basename "$book"): ${line:-exit status $status} ${verdict}"
        sed 's/^/    /' "$out/stderr"
        rm -rf "$dir"
    done
done
exit $bad
