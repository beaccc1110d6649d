#!/bin/sh
# batch_jobs.sh BOOK.azw...: converts the same books with --jobs 1, then with
# --jobs 2, each time into a fresh folder, and prints for each run the wall
# seconds, the books per minute, the peak memory of the largest single process
# (/usr/bin/time -v) and the peak of all the run's processes together (sampled
# every 0.2 s), then the throughput of --jobs 2 against --jobs 1.
# A mix of sizes, as in the closing note of the batch work:
#   bench/books/make_manual.sh manual.azw
#   bench/books/make_novel.sh small_3.azw en 3; bench/books/make_novel.sh small_6.azw en 6
#   bench/books/make_novel.sh novel_ja.azw ja 8; bench/books/make_novel.sh novel_ru.azw ru 10
#   and tests/data/basic.azw
# BUILD names the build folder (default: build beside this script's folder).
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build=${BUILD:-$top/build}
[ "$#" -gt 0 ] || { echo "usage: $0 BOOK.azw..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Largest sum of RSS (KiB) over the process tree under pid $1 until it ends.
tree_peak() {
    peak=0
    # The run is this shell's child, reaped only by its wait: a finished one
    # stays as a zombie, which kill -0 still finds.
    while ps -o stat= -p "$1" 2>/dev/null | grep -q '^[^Z]'; do
        now=$(ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
            { parent[$1] = $2; rss[$1] = $3 }
            END {
                for (p in parent) {
                    q = p
                    while (q != "" && q != root && q != 1 && q != 0) q = parent[q]
                    if (q == root) sum += rss[p]
                }
                print sum + 0
            }')
        [ "$now" -gt "$peak" ] && peak=$now
        sleep 0.2
    done
    echo "$peak"
}

run() {
    jobs=$1; shift
    out="$work/out$jobs"
    mkdir -p "$out"
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/time$jobs" "$build/bin/tavistel-convert" --jobs "$jobs" --output-dir "$out" "$@" \
        >"$work/log$jobs" 2>&1 &
    pid=$!
    tree=$(tree_peak "$pid")
    wait "$pid" || { cat "$work/log$jobs" >&2; exit 1; }
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc)
    largest=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time$jobs")
    echo "$wall" >"$work/wall$jobs"
    printf -- "--jobs %d: %d books, wall %.1f s, %.2f books/min, largest process %d MiB, all processes %d MiB\n" \
        "$jobs" "$#" "$wall" "$(echo "60 * $# / $wall" | bc -l)" $((largest / 1024)) $((tree / 1024))
}

run 1 "$@"
run 2 "$@"
printf "throughput --jobs 2 / --jobs 1: %.2fx\n" "$(echo "$(cat "$work/wall1") / $(cat "$work/wall2")" | bc -l)"
