#!/bin/sh
# Rebuilds the mobi2html fixtures in tests/data and the sample book from the sources here.
# Needs kindlegen (KINDLEGEN, default shared/tools/kindlegen beside the repository) and mobitool/mobidrm (libmobi-tools).
set -e
KINDLEGEN=${KINDLEGEN:-$(cd "$(dirname "$0")/../../.." && pwd)/../shared/tools/kindlegen}
here=$(cd "$(dirname "$0")" && pwd)
data=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen <source folder> <output name> [kindlegen options...]
gen() {
    src=$1; out=$2; shift 2
    rm -rf "$work/$src" && cp -r "$here/$src" "$work/$src"
    "$KINDLEGEN" "$work/$src/book.opf" -dont_append_source "$@" -o "$out" >"$work/$out.log" 2>&1 || true
    test -s "$work/$src/$out" || { cat "$work/$out.log"; exit 1; }
    cp "$work/$src/$out" "$data/$out"
}

gen basic basic.azw
gen basic huff.azw -c2
gen basic gif.azw -gif
gen basic mobi7.azw -gen_ff_mobi7
gen toc toc.azw
gen toc western.azw -western -gen_ff_mobi7
gen toc toc_mobi7.azw -gen_ff_mobi7
gen nonlatin nonlatin.azw
gen rtl rtl.azw
gen styles styles.azw
gen mixed mixed.azw
gen bare bare.azw
gen sample sample.azw
gen hybrid reflow_hybrid.azw
gen mobi6 reflow_mobi6.azw -gen_ff_mobi7
gen vertical reflow_vertical.azw
gen authors reflow_authors.azw
gen positions reflow_positions.azw
gen fonts reflow_fonts.azw
gen manual reflow_manual.azw
gen manual reflow_manual_mobi6.azw -gen_ff_mobi7
gen manual_ru reflow_contents.azw
gen manual_ru reflow_contents_mobi6.azw -gen_ff_mobi7
mkdir -p "$data/../../samples" && mv "$data/sample.azw" "$data/../../samples/sample.azw"

# The KF8 half of the hybrid book on its own.
(cd "$work" && cp "$data/basic.azw" split.azw && mobitool -t split.azw >/dev/null)
cp "$work"/split*.azw3 "$data/kf8only.azw"

# An encrypted copy (the serial only locks it; no real key is involved).
(cd "$work" && cp "$data/basic.azw" drm.azw && mobidrm -e -s B001XXXXXXXXXXXX drm.azw >/dev/null)
# mobidrm writes the two halves of a hybrid apart; the KF8 half stands for the locked book.
cp "$work/drm-encrypted.azw3" "$data/drm.azw"

# A KF8 book whose second picture is a PNG with transparency (kindlegen itself would turn it into JPEG).
cc "$here/put_png.c" $(pkg-config --cflags --libs libmobi) -o "$work/put_png"
"$work/put_png" "$data/kf8only.azw" 1 "$here/basic/mark.png" "$data/png.azw"

# Hostile pictures in the same place: SVG drawings that name files outside the book (one a FIFO in
# the tests), a PNG and a GIF whose headers declare sizes no reader can draw.
"$work/put_png" "$data/kf8only.azw" 1 "$here/hostile/outside.svg" "$data/svg_outside.azw"
"$work/put_png" "$data/kf8only.azw" 1 "$here/hostile/fifo.svg" "$data/svg_fifo.azw"
python3 "$here/hostile/make_bombs.py" "$work"
"$work/put_png" "$data/kf8only.azw" 1 "$work/bomb.png" "$data/bomb_png.azw"
"$work/put_png" "$data/kf8only.azw" 1 "$work/bomb.gif" "$data/bomb_gif.azw"

# The hybrid book with its cover again in high resolution (600x800, the stored 300x400 enlarged
# with PIL: Image.open(cover.jpg).resize((600, 800), Image.LANCZOS).save(hd/cover.jpg, quality=80)),
# in the container kindlegen appends when it has to shrink a picture (it does so only for a picture
# too large for a record, too large for a fixture).
python3 "$here/put_cres.py" "$data/basic.azw" 2 "$here/hd/cover.jpg" "$data/hd_cover.azw"

# A MOBI 6 book that declares English while its text is Japanese, dated with a time of day.
python3 "$here/make_declared_en.py" "$data/declared_en.azw"

# A Windows-1252 MOBI7 book, written directly (kindlegen 2.9 stores UTF-8 even with -western).
python3 "$here/make_cp1252.py" "$data/cp1252.azw"

# A MOBI 6 book whose CSS names remote files in every spelling, written directly (kindlegen rewrites such CSS).
python3 "$here/make_reflow_css.py" "$data/reflow_css.azw"

# A MOBI 6 book in the markup of older MOBI 6 makers (sizes on every block, <br></br>, items of nothing but
# anchors, terms without descriptions), written directly (kindlegen rewrites such markup).
python3 "$here/make_reflow_markup.py" "$data/reflow_markup.azw"

# A MOBI 6 book whose text, metadata and attribute values hold what XML cannot, written directly.
python3 "$here/make_reflow_controls.py" "$data/reflow_controls.azw"

# English lines with right-to-left phrases for the page route, written directly (any markup goes in).
python3 "$here/make_mixed_names.py" "$data/mixed_names.azw"

# Books with what kindlegen refuses to write (characters XML cannot hold in the title, headings and
# metadata; a language that is no tag; links past the end of the text), written directly.
python3 "$here/make_hostile.py" "$data"

# A KF8 book whose first link names a fragment the book lacks: stored uncompressed (-c0), so that
# the link's fragment number can be changed in place to 00VV (1023).
gen badlinks badlinks.azw -c0
(cd "$work" && cp "$data/badlinks.azw" badlinks-split.azw && mobitool -t badlinks-split.azw >/dev/null)
python3 - "$work"/badlinks-split*.azw3 "$data/hostile_kf8pos.azw" <<'PY'
import sys
book = open(sys.argv[1], 'rb').read()
assert book.count(b'kindle:pos:fid:0001:') == 2
open(sys.argv[2], 'wb').write(book.replace(b'kindle:pos:fid:0001:', b'kindle:pos:fid:00VV:', 1))
PY
rm "$data/badlinks.azw"

# The manual's contents found other ways than by its KF8 NCX index: entries without their kindle:pos,
# an NCX index in the MOBI 6 half only, and (with no NCX at all) the contents page its guide names.
python3 "$here/patch_ncx.py" kindle-pos "$data/reflow_contents.azw" "$data/manual_offsets.azw"
python3 "$here/patch_ncx.py" mobi6-only "$data/reflow_contents.azw" "$data/manual_mobi6_ncx.azw"
rm -rf "$work/manual_guide" && cp -r "$here/manual_ru" "$work/manual_guide"
rm "$work/manual_guide/toc.ncx"
sed -i -e '/toc\.ncx/d' -e 's/<spine toc="ncx">/<spine>/' "$work/manual_guide/book.opf"
for build in manual_guide.azw "manual_guide_mobi6.azw -gen_ff_mobi7"; do
    set -- $build
    out=$1
    shift
    "$KINDLEGEN" "$work/manual_guide/book.opf" -dont_append_source "$@" -o "$out" >"$work/$out.log" 2>&1 || true
    test -s "$work/manual_guide/$out" || { cat "$work/$out.log"; exit 1; }
    cp "$work/manual_guide/$out" "$data/$out"
done

# Fixed-layout books, kept as the KF8 halves of kindlegen's hybrids: a comic read from right to left
# (spreads, a text region to magnify) and a children's book (words over pictures, a cover of its own).
# Their pictures were drawn by make_fixed_pictures.py.
for book in fixed_comic fixed_picturebook; do
    gen "$book" "$book.mobi"
    (cd "$work" && mv "$data/$book.mobi" "$book.mobi" && mobitool -t "$book.mobi" >/dev/null)
    cp "$work/$book-split.azw3" "$data/$book.azw3"
done

# A hostile MOBI 6 book of 3000 tables nested and never closed.
python3 "$here/make_nested_tables.py" "$data/nested_tables.azw"
