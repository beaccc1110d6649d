#!/usr/bin/env python3
"""Writes a MOBI 6 book (UTF-8, uncompressed) whose text, title, author, description, headings, link
labels, alt text and attribute values hold what XML cannot: C0 controls, U+FFFE and U+FFFF, lone
surrogates as character references and as raw bytes, bytes that are no UTF-8 at all; beside them
what XML holds and must stay: tab, line feed, carriage return, an emoji, U+10FFFF, DEL and C1 controls.
Written from scratch, so that every byte is as given here.
Usage: make_reflow_controls.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402


def utf8(text):
    return text.encode('utf-8')


C0 = ''.join(chr(c) for c in range(0x01, 0x20) if c not in (0x09, 0x0A, 0x0D))
LONE = b'\xed\xa0\x80'  # U+D800 encoded as if it were a character (CESU-8): no UTF-8 decoder takes it
PAIR = b'\xed\xa0\xbd\xed\xb8\x80'  # U+1F600 as a CESU-8 surrogate pair
STRAY = b'\xff'  # a byte that starts no UTF-8 sequence
CUT = b'\xc3'  # a two-byte sequence cut short by the next character
GIF = (b'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00'
       b',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;')

# Pieces of text are str (written as UTF-8) or bytes (written as they are).
pieces = [
    '<html><head><guide></guide></head><body>',
    '<h1 title="Heading\x01 title">Controls\x02 and\x1f Surrogates&#xD800;</h1>',
    '<p>Every C0 control: [' + C0 + '] end.</p>',
    '<p>As references: [&#1;&#x8;&#xB;&#xC;&#x1F;] and NUL [&#0;] and beyond Unicode [&#x110000;].</p>',
    '<p>Not characters: [\ufffe\uffff] and [&#xFFFE;&#xFFFF;].</p>',
    '<p>Lone surrogates: [&#xD800;] [&#xDFFF;] [&#55296;] raw [', LONE, '] pair [', PAIR, '] stray [', STRAY,
    '] cut [', CUT, 'x].</p>',
    '<p>A pair of references: [&#xD83D;&#xDE00;].</p>',
    '<pre>tab[\t] lf[\n] cr[\r] emoji[\U0001F600] last[\U0010FFFF] del[\x7f] c1[\x80\x9f] '
    'refs[&#9;&#x1F600;&#x10FFFF;&#x7F;&#x85;]</pre>',
    '<p class="one\x03 two" title="Tip\x04\tline\nend &#x5;&#xFFFF;&#xD800;\uffff" id="para\x06graph" '
    'style="color:\x07 red; font-style: italic">Attributes.</p>',
    '<p><img recindex="00001" alt="A\x0e lamp\ufffe &#xDBFF; \U0001F600" /> '
    '<a filepos=TARGET____ title="Go\x0f there">Link\x10 label&#xFFFF;\t\U0001F600</a>.</p>',
    '<mbp:pagebreak/>',
    '<h2><a name="mark\x11er"></a>Second\x0b heading ', LONE, '</h2><p>The link lands here.\x1b</p>',
    '<h2>\x12\x13</h2><p>A heading of nothing but controls.</p>',
    '</body></html>',
]
body = b''.join(utf8(p) if isinstance(p, str) else p for p in pieces)
target = body.index(b'<h2><a name')
body = body.replace(b'TARGET____', b'%010d' % target)
assert len(body) <= 4096

# The title is UTF-8 throughout: mobi2html reads a title that is not (libmobi writes &#xD800; out as the bytes
# of U+D800) as Windows-1252, which the description shows.
title = utf8('Controls\x01 in the Title\ufffe \U0001F600\uffff \U0010FFFF\x1f')
write_book(sys.argv[1], body, title,
           [(100, utf8('Ann\x1b Author\uffff')), (503, title), (103, utf8('About\x08 it&#xD800; ') + STRAY),
            (106, b'2020-05-01'), (524, b'en')],
           encoding=65001, pdb_name=b'Reflow_Controls', unique_id=0x5243, locale=0x09, pictures=[GIF],
           stamp=0x5F000000)
