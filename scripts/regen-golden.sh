#!/bin/sh
# Regenerates the golden outputs under tests/data/golden/ from a build of the tree, so that a
# change in the markup shows in review. Run it after a change that is meant to alter the output,
# then read the diff before committing it.
# usage: scripts/regen-golden.sh [build-folder]   (default: build)
set -eu
export LC_ALL=C
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- mobi2html: the HTML and the picture file names for each fixture book ---
# <book>.html and <book>.pictures (one name a line) for a book the tool converts,
# <book>.error (its one-line message) for a book it refuses.
regen_mobi2html() {
    tool="$build/bin/core/mobi2html"
    golden=tests/data/golden/mobi2html
    [ -x "$tool" ] || { echo "regen-golden: $tool is missing (build the tree first)" >&2; exit 1; }
    rm -rf "$golden"
    mkdir -p "$golden"
    for book in tests/data/*.azw; do
        name=$(basename "$book" .azw)
        out="$work/mobi2html/$name"
        if "$tool" "$book" "$out" 2>"$work/stderr"; then
            cp "$out/$name.html" "$golden/$name.html"
            (cd "$out" && ls | grep -vx "$name.html" || true) >"$golden/$name.pictures"
        else
            cp "$work/stderr" "$golden/$name.error"
        fi
    done
    echo "regen-golden: mobi2html goldens written to $golden"
}
# --- splitter: the parts and oebps.ncx of the stored page file ---
# tests/data/poppler/books.html split at 700 bytes a part, written by the test
# that compares them (it writes instead of comparing when TAVISTEL_REGEN_GOLDEN is set).
regen_splitter() {
    test_pages="$build/tests/test_pages"
    [ -x "$test_pages" ] || { echo "regen-golden: $test_pages is missing (build the tree first)" >&2; exit 1; }
    TAVISTEL_REGEN_GOLDEN=1 QT_QPA_PLATFORM=offscreen "$test_pages" \
        --gtest_filter='SplitterGolden.*' >"$work/splitter.log" 2>&1 || { cat "$work/splitter.log" >&2; exit 1; }
    echo "regen-golden: splitter goldens written to tests/data/golden/splitter"
}

# --- reflow: what the reflow route makes of each reflow_*.azw fixture ---
# mobi2html --reflow's HTML and the unpacked EPUB of tavistel-convert --layout reflow,
# written by the test that compares them (the package's modification time masked there).
regen_reflow() {
    test_pipeline="$build/tests/test_pipeline"
    [ -x "$test_pipeline" ] || { echo "regen-golden: $test_pipeline is missing (build the tree first)" >&2; exit 1; }
    rm -rf tests/data/golden/reflow
    TAVISTEL_REGEN_GOLDEN=1 "$test_pipeline" \
        --gtest_filter='Fixtures/ReflowGolden.*' >"$work/reflow.log" 2>&1 || { cat "$work/reflow.log" >&2; exit 1; }
    echo "regen-golden: reflow goldens written to tests/data/golden/reflow"
}

regen_mobi2html
regen_splitter
regen_reflow
# What changed, for review.
git status --short --untracked-files=all tests/data/golden
