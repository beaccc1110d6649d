#!/usr/bin/env python3
"""Writes a small MOBI7 book (UTF-8) of English lines that hold right-to-left phrases: quoted Hebrew
names in a line and opening one, numbers and brackets in a phrase, Arabic punctuation, a
right-to-left override around Latin words and a number that ends a Hebrew phrase.
Usage: make_mixed_names.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

BODY = [
    '<h1>Names</h1>',
    '<p>He said \u201c\u05d3\u05d5\u05d3 \u05d1\u05df-\u05d2\u05d5\u05e8\u05d9\u05d5\u05df\u201d and left.</p>',
    '<p>\u201c\u05d3\u05d5\u05d3 \u05d1\u05df-\u05d2\u05d5\u05e8\u05d9\u05d5\u05df\u201d opened the line.</p>',
    '<p>The years \u05e9\u05e0\u05d5\u05ea 1948-1973 \u05d1\u05d0\u05e8\u05e5 passed (\u05e9\u05dc\u05d5\u05dd).</p>',
    '<p>Plain (brackets) stay as they are.</p>',
    '<p>Arabic: \u00ab\u0645\u0631\u062d\u0628\u0627\u060c \u0628\u0627\u0644\u0639\u0627\u0644\u0645!\u00bb end.</p>',
    '<p>A sign read \u202eevol ot sgnos\u202c backwards.</p>',
    '<p>In \u05d3\u05d5\u05d3 \u05d1\u05df-\u05d2\u05d5\u05e8\u05d9\u05d5\u05df 1948 he spoke.</p>',
]
TEXT = ('<html><head><guide></guide></head><body>' + ''.join(BODY) + '</body></html>').encode('utf-8')
assert len(TEXT) <= 4096


title = b'Mixed Names'
write_book(sys.argv[1], TEXT, title, [(100, b'Ruth Ellison'), (503, title), (106, b'2012-05-06'), (524, b'en')],
           encoding=65001, pdb_name=b'Mixed_Names', unique_id=0x2345, locale=0x09)
