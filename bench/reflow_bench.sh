#!/bin/sh
# reflow_bench.sh [BOOK.azw...]: the reflow route's figures on each book (the
# test fixtures made for it when none are given):
#   time     median wall seconds of a whole tavistel-convert --layout reflow run
#            (5 runs after one not counted), and the page route's time on the
#            same book (one run) with the ratio pages/reflow (PAGES=0 leaves
#            the page route out)
#   check    epubcheck's errors and warnings
#   words    share of mobi2html's words found in order in the EPUB (fidelity.py)
#   counts   p, headings, lists, tables, pre in mobi2html's HTML and in the EPUB,
#            and <br> the EPUB has beyond the source's
#   parts    the number of XHTML parts and the largest in KB
#   toc      entries of the navigation document and its depth
# BUILD names the build folder (default: build beside this script's folder),
# EPUBCHECK the validator's jar (default: Debian's).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build=${BUILD:-$top/build}
convert="$build/bin/tavistel-convert"
epubcheck=${EPUBCHECK:-/usr/share/java/epubcheck.jar}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# wall RUNS WARMUP COMMAND...: the median wall seconds of RUNS runs of the
# whole command (its start-up included), after WARMUP runs not counted.
wall() {
    python3 - "$@" <<'PYTHON'
import statistics, subprocess, sys, time
runs, warmup, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
times = []
for n in range(warmup + runs):
    start = time.monotonic()
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if n >= warmup:
        times.append(time.monotonic() - start)
print("%.3f" % statistics.median(times))
PYTHON
}
if [ "$#" -eq 0 ]; then
    set -- "$top"/tests/data/reflow_*.azw "$top"/tests/data/rtl.azw
fi
for book in "$@"; do
    name=$(basename "$book" .azw)
    mkdir -p "$out/$name/reflow" "$out/$name/pages" "$out/$name/html"
    epub="$out/$name/reflow/$name.epub"
    "$convert" --layout reflow --overwrite --output-dir "$out/$name/reflow" "$book" >/dev/null
    "$build/bin/core/mobi2html" --reflow "$book" "$out/$name/html" 2>/dev/null
    html="$out/$name/html/$name.html"
    reflow=$(wall 5 1 "$convert" --layout reflow --overwrite --output-dir "$out/$name/reflow" "$book")
    pages=- ratio=-
    if [ "${PAGES:-1}" != 0 ] && "$convert" --overwrite --output-dir "$out/$name/pages" "$book" >/dev/null 2>&1; then
        pages=$(wall 1 0 "$convert" --overwrite --output-dir "$out/$name/pages" "$book")
        ratio=$(echo "scale=1; $pages / $reflow" | bc)
    fi
    check=$(java -jar "$epubcheck" "$epub" 2>&1 | awk '
        /^Messages:/ { e = $5; w = $8 } END { printf "%s errors %s warnings", e == "" ? 0 : e, w == "" ? 0 : w }')
    # The contents list mobi2html appends is not text of the book.
    python3 - "$html" "$out/$name/source.html" <<'PYTHON'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
open(sys.argv[2], "w", encoding="utf-8").write(re.sub(r'<nav class="m2h-toc">.*?</nav>', "", text, flags=re.S))
PYTHON
    words=$(python3 "$top/bench/fidelity.py" "$out/$name/source.html" "$epub")
    counts=$(python3 - "$out/$name/source.html" "$epub" <<'PYTHON'
import re, sys, zipfile
source = open(sys.argv[1], encoding="utf-8").read()
with zipfile.ZipFile(sys.argv[2]) as z:
    parts = [n for n in z.namelist() if re.search(r"/part\d+\.xhtml$", n)]
    epub = "".join(z.read(n).decode("utf-8") for n in parts)
    sizes = [z.getinfo(n).file_size for n in parts]
    nav = z.read("OEBPS/nav.xhtml").decode("utf-8")
def count(text, names):
    return sum(len(re.findall(r"<%s[\s>/]" % n, text, re.I)) for n in names)
kinds = [("p", ["p"]), ("h", ["h1", "h2", "h3", "h4", "h5", "h6"]), ("lists", ["ul", "ol", "dl"]),
         ("tables", ["table"]), ("pre", ["pre"])]
shown = " ".join("%s %d/%d" % (k, count(source, n), count(epub, n)) for k, n in kinds)
extra_br = max(0, count(epub, ["br"]) - count(source, ["br"]))
depth = max((nav[:m.start()].count("<ol") - nav[:m.start()].count("</ol>") for m in re.finditer("<a ", nav)), default=0)
print("%s | br+%d | parts %d max %dKB | toc %d depth %d"
      % (shown, extra_br, len(parts), max(sizes) // 1024, nav.count("<a "), depth))
PYTHON
)
    printf '%s: reflow %ss pages %ss ratio %s | %s | %s | %s\n' "$name" "$reflow" "$pages" "$ratio" "$check" "$words" "$counts"
done
