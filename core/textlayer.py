"""Mends the text layer WeasyPrint writes for the glyphs it draws.

WeasyPrint (Debian 12 ships 57.2) records, for every glyph of a font, the
characters a PDF reader gives back when the text is extracted. It takes them
from the byte gap between one glyph's cluster and the next, in drawing order.
In a right-to-left run the clusters come in reverse order, so a glyph gets an
empty text or a slice that runs over its neighbours; and since a glyph keeps
the first text it was given for the whole document, one bad slice spoils every
later use of that glyph ("H" lost, a Hebrew word repeated after every line).

apply() replaces that step: each glyph gets the characters of its own cluster,
split between the glyphs of the cluster by the font's own character map, in
whatever order the run is drawn. Nothing else of the drawing changes.

It also lays every paragraph out left to right. Pango otherwise takes a
paragraph's direction from its first letter, so a line of an English book
that starts with a Hebrew word is set right to left, its words swapped round
("Hebrew. ,ןח"); the books that reach this step are written left to right.

And it keeps a paragraph's first letter in its right-to-left run: WeasyPrint
sets a ::first-letter (the converter's style sheet gives every block one)
apart from the rest of the line, and each part is put in order on its own,
so a paragraph opening with "“דוד" was drawn "“ד" + "וד..." ("“וד ...ד”").
"""

import inspect
import unicodedata
from io import BytesIO

_BROKEN_POSITIONS = """\
        utf8_positions = [offset + clusters[i] for i in range(1, num_glyphs)]
        utf8_positions.append(offset + glyph_item.item.length)
"""
_MENDED_POSITIONS = """\
        utf8_positions = [offset + clusters[i] for i in range(1, num_glyphs)]
        utf8_positions.append(offset + glyph_item.item.length)
        glyph_texts = _tavistel_glyph_texts(
            stream, pango_font, utf8_text, offset, glyph_item.item.length,
            glyphs, clusters, num_glyphs, glyph_item.item.analysis.level % 2)
"""
_BROKEN_CMAP = """\
            if glyph not in font.cmap:
                utf8_slice = slice(previous_utf8_position, utf8_position)
                font.cmap[glyph] = utf8_text[utf8_slice].decode()
"""
_MENDED_CMAP = """\
            _tavistel_map_glyph(font, glyph, glyph_texts[i])
"""

_nominal_maps = {}


def _nominal_glyphs(stream, pango_font):
    """Code point -> glyph id of the font's own character map."""
    font = stream.add_font(pango_font)
    key = id(font)
    if key not in _nominal_maps:
        mapping = {}
        try:
            from fontTools.ttLib import TTFont
            tt = TTFont(BytesIO(font.file_content), fontNumber=font.index or 0, lazy=True)
            order = tt.getReverseGlyphMap()
            for code, name in (tt.getBestCmap() or {}).items():
                if name in order:
                    mapping[code] = order[name]
        except Exception:  # a font fontTools cannot read keeps the cluster rule
            mapping = {}
        _nominal_maps[key] = (font, mapping)
    return _nominal_maps[key][1]


def glyph_texts(utf8_text, offset, length, glyph_ids, cluster_starts, nominal, rtl=False):
    """The text each glyph of one run stands for.

    cluster_starts[i] is the byte offset (from `offset`) of glyph i's cluster;
    the cluster runs to the next larger start, or to `length`. A glyph that is
    the font's own glyph for one character of its cluster gets that
    character; the characters left over go to the first glyph left over
    (a ligature or a positional form), and any other glyph gets nothing.
    In a right-to-left run a glyph standing for several characters gets them
    backwards: the PDF-to-HTML step reads the run left to right, and turning
    the run round again must give them in their own order. A bracket drawn
    mirrored there (the glyph of ")" for a "(") gets the character it shows:
    the glyph stands for that text everywhere, and the first text it got
    used to swap every later bracket of the book.
    """
    count = len(glyph_ids)
    bounds = sorted(set(cluster_starts))
    ends = dict(zip(bounds, bounds[1:] + [length]))
    members = {}
    for i in range(count):
        members.setdefault(cluster_starts[i], []).append(i)
    texts = [''] * count
    for start, indices in members.items():
        chars = list(utf8_text[offset + start:offset + ends[start]].decode('utf-8', 'replace'))
        rest = []
        for i in indices:
            own = next((c for c in chars if nominal.get(ord(c)) == glyph_ids[i]), None)
            mirror = None
            if own is None and rtl and len(chars) == 1:
                mirror = _shown_mirror(chars[0], glyph_ids[i], nominal)
            if own is not None:
                texts[i] = own
                chars.remove(own)
            elif mirror is not None:
                texts[i] = mirror
                chars.clear()
            else:
                rest.append(i)
        if chars:
            if rest:
                texts[rest[0]] = ''.join(chars)
            else:
                # Every glyph is nominal and characters remain (a control
                # character drawn as nothing): they join the cluster's first.
                texts[indices[0]] += ''.join(chars)
    if rtl:
        texts = [text[::-1] for text in texts]
    return texts


_MIRRORED = None


def _shown_mirror(char, glyph, nominal):
    """The mirrored character whose own glyph is `glyph`, when `char` is one."""
    global _MIRRORED
    if not unicodedata.mirrored(char):
        return None
    if _MIRRORED is None:
        _MIRRORED = [chr(c) for c in range(0x10000) if unicodedata.mirrored(chr(c))]
    return next((m for m in _MIRRORED if m != char and nominal.get(ord(m)) == glyph), None)


def _glyph_texts_for_run(stream, pango_font, utf8_text, offset, length, glyphs, clusters, num_glyphs, rtl):
    ids = [glyphs[i].glyph for i in range(num_glyphs)]
    starts = [clusters[i] for i in range(num_glyphs)]
    return glyph_texts(utf8_text, offset, length, ids, starts, _nominal_glyphs(stream, pango_font), rtl)


def _map_glyph(font, glyph, text):
    # The first text a glyph gets stands for it everywhere; an empty one
    # (a mark drawn with its base) gives way to a real one met later.
    if font.cmap.get(glyph, '') == '' and text != '':
        font.cmap[glyph] = text
    elif glyph not in font.cmap:
        font.cmap[glyph] = text


def _left_to_right_paragraphs():
    from weasyprint.text import ffi as text_ffi
    from weasyprint.text import line_break

    text_ffi.ffi.cdef("""
        void pango_layout_set_auto_dir (PangoLayout *layout, int auto_dir);
        void pango_context_set_base_dir (PangoContext *context, int direction);
    """)
    pango = text_ffi.pango
    setup = line_break.Layout.setup

    def left_to_right_setup(self, context, font_size, style):
        setup(self, context, font_size, style)
        pango.pango_context_set_base_dir(pango.pango_layout_get_context(self.layout), 0)  # PANGO_DIRECTION_LTR
        pango.pango_layout_set_auto_dir(self.layout, 0)

    line_break.Layout.setup = left_to_right_setup


def _first_letters_kept_in_their_run():
    from weasyprint.layout import inline

    split = inline.first_letter_to_box

    def first_letter_to_box(box, skip_stack, first_letter_style):
        if first_letter_style and _first_letter_is_right_to_left(box):
            first_letter_style = None
        return split(box, skip_stack, first_letter_style)

    inline.first_letter_to_box = first_letter_to_box


def _first_letter_is_right_to_left(box):
    # The first letter as WeasyPrint takes it: leading punctuation and one
    # character more, from the first text of the box.
    while getattr(box, 'children', None):
        box = box.children[0]
    for char in getattr(box, 'text', None) or '':
        if unicodedata.bidirectional(char) in ('R', 'AL', 'AN'):
            return True
        if unicodedata.category(char) not in ('Ps', 'Pe', 'Pi', 'Pf', 'Po'):
            return False
    return False


_OVERRIDES = ('\u202d', '\u202e')


def lines_to_check(document):
    """The text of every laid-out line that holds right-to-left letters or a
    direction override, in the book's order: the pages must give the same
    text back once in reading order. WeasyPrint ignores <bdo>; its text is
    given between the override controls it stands for."""
    lines = []
    for page in document.pages:
        _collect_lines(page._page_box, lines)
    return lines


def _collect_lines(box, lines):
    from weasyprint.formatting_structure import boxes

    if isinstance(box, boxes.LineBox):
        text = ''.join(_line_text(box, lines)).replace('\n', ' ').replace('\r', ' ')
        if any(char in _OVERRIDES or unicodedata.bidirectional(char) in ('R', 'AL') for char in text):
            lines.append(text)
        return
    for child in getattr(box, 'children', ()):
        _collect_lines(child, lines)


def _line_text(box, lines):
    from weasyprint.formatting_structure import boxes

    for child in box.children:
        if isinstance(child, boxes.TextBox):
            yield child.text
        elif isinstance(child, boxes.InlineBox):
            direction = (child.element.get('dir') or '').strip().lower() if child.element is not None else ''
            override = child.element_tag == 'bdo' and direction in ('rtl', 'ltr')
            if override:
                yield _OVERRIDES[direction == 'rtl']
            yield from _line_text(child, lines)
            if override:
                yield '\u202c'
        else:
            # An inline block or a picture: lines of its own, if any.
            _collect_lines(child, lines)


def apply():
    """Mends the WeasyPrint this process imported; False when its drawing
    code is not the one these mends were made for (it is then left alone)."""
    import weasyprint.draw as draw

    source = inspect.getsource(draw.draw_first_line)
    if _BROKEN_POSITIONS not in source or _BROKEN_CMAP not in source:
        return False
    source = source.replace(_BROKEN_POSITIONS, _MENDED_POSITIONS).replace(_BROKEN_CMAP, _MENDED_CMAP)
    namespace = dict(vars(draw))
    namespace['_tavistel_glyph_texts'] = _glyph_texts_for_run
    namespace['_tavistel_map_glyph'] = _map_glyph
    exec(compile(source, draw.__file__, 'exec'), namespace)
    draw.draw_first_line = namespace['draw_first_line']
    _left_to_right_paragraphs()
    _first_letters_kept_in_their_run()
    return True
