#!/bin/sh
# window_lanes.sh BOOK.azw...: the window (offscreen, bench/window_run)
# converts the same books one at a time, then two at once, each time into a
# fresh folder, and prints each run's wall seconds (start-up and the moment
# of full bar at the end included) and the speed-up of two lanes.
# Six real books, for example:
#   bench/window_lanes.sh tests/data/{basic,toc,huff,gif,styles,nonlatin}.azw
# REFLOW=1 converts on the reflow route instead of the page route.
# BUILD names the build folder (default: build beside this script's folder);
# the driver and the tools it runs: cmake --build build --target window_run
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
build=${BUILD:-$top/build}
[ "$#" -gt 0 ] || { echo "usage: $0 BOOK.azw..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The window's settings of a first start, away from the user's own.
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
route=
[ "${REFLOW:-0}" = 1 ] && route=--reflow

run() {
    lanes=$1; shift
    start=$(date +%s.%N)
    "$build/bench/window_run" --lanes "$lanes" $route "$work/out$lanes" "$@" >"$work/log$lanes" 2>&1 ||
        { cat "$work/log$lanes" >&2; exit 1; }
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc)
    echo "$wall" >"$work/wall$lanes"
    printf "%d lane(s): %d books, wall %.1f s\n" "$lanes" "$#" "$wall"
}

run 1 "$@"
run 2 "$@"
printf "two lanes against one: %.2fx as fast\n" "$(echo "$(cat "$work/wall1") / $(cat "$work/wall2")" | bc -l)"
