#!/bin/sh
# mobitool_pair.sh BOOK.azw...: for each book, the whole reflow route
#   A = tavistel-convert --jobs 1 --layout reflow --overwrite --output-dir D BOOK
# against libmobi's own EPUB writer on the same book
#   B = mobitool -e -o D2 BOOK          (Debian libmobi-tools)
# timed in turn (A B A B ...), each process whole, start-up included, and
# prints the median wall seconds of each and the median of the ratios A/B
# taken pair by pair (a machine whose speed drifts moves both of a pair).
# RUNS pairs are counted (default 9) after one pair that is not.
# PAIR_TIMER names a program that times such pairs itself, called as
#   $PAIR_TIMER -n RUNS --timeout 600 --vs 'B' -- A
# and printing "A wall s", "B wall s" and "A/B wall" rows of min, median and
# max; without it a plain loop here times them.
# BUILD names the build folder (default: build beside this script's folder).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build=${BUILD:-$top/build}
convert="$build/bin/tavistel-convert"
runs=${RUNS:-9}
[ "$#" -gt 0 ] || { echo "usage: $0 BOOK.azw..." >&2; exit 2; }
command -v mobitool >/dev/null || {
    echo "mobitool is not installed (Debian libmobi-tools): nothing to compare with" >&2
    exit 1
}
[ -x "$convert" ] || { echo "no $convert: build first" >&2; exit 1; }
if [ -n "${PAIR_TIMER:-}" ] && command -v "$PAIR_TIMER" >/dev/null; then
    echo "timing with $PAIR_TIMER, $runs pairs a book" >&2
else
    [ -z "${PAIR_TIMER:-}" ] || echo "PAIR_TIMER $PAIR_TIMER is not there" >&2
    echo "no pair timer: timing with a plain loop, $runs pairs a book" >&2
    PAIR_TIMER=
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# plain RUNS A B: median A, median B, median of A/B, as the pair timer prints them.
plain() {
    python3 - "$@" <<'PYTHON'
import shlex, statistics, subprocess, sys, time
runs, a, b = int(sys.argv[1]), shlex.split(sys.argv[2]), shlex.split(sys.argv[3])
def wall(command):
    start = time.monotonic()
    subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start
pairs = [(wall(a), wall(b)) for _ in range(runs + 1)][1:]
print("A wall s 0 %.4f 0" % statistics.median(p[0] for p in pairs))
print("B wall s 0 %.4f 0" % statistics.median(p[1] for p in pairs))
print("A/B wall 0 %.4f 0" % statistics.median(p[0] / p[1] for p in pairs))
PYTHON
}

printf '%-24s %10s %10s %8s\n' book reflow_s mobitool_s ratio
n=0
for book in "$@"; do
    name=$(basename "$book" .azw)
    # The commands are split into words: the book goes in under a plain name.
    n=$((n + 1))
    mkdir -p "$out/$n/a" "$out/$n/b"
    ln -s "$(realpath "$book")" "$out/$n/book.azw"
    a="$convert --jobs 1 --layout reflow --overwrite --output-dir $out/$n/a $out/$n/book.azw"
    b="mobitool -e -o $out/$n/b $out/$n/book.azw"
    if [ -n "$PAIR_TIMER" ]; then
        # A is given as its words.
        # shellcheck disable=SC2086
        "$PAIR_TIMER" -n "$runs" --timeout 600 --vs "$b" -- $a >"$out/$n/report" 2>&1 || true
    else
        plain "$runs" "$a" "$b" >"$out/$n/report"
    fi
    awk -v name="$name" '
        /^A wall s/ { a = $5 } /^B wall s/ { b = $5 } /^A\/B wall/ { r = $4 }
        END { printf "%-24s %10s %10s %8s\n", name, a == "" ? "-" : a, b == "" ? "-" : b, r == "" ? "-" : r }' \
        "$out/$n/report"
done
