#!/usr/bin/env python3
"""Writes a minimal MOBI7 book whose text and metadata are Windows-1252 (kindlegen 2.9 writes UTF-8 only).
Usage: make_cp1252.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

TEXT = ('<html><head><guide></guide></head><body>'
        '<h1>Caf\u00e9 \u201cNoir\u201d</h1>'
        '<p>The cr\u00e8me costs 3 \u20ac \u2014 na\u00efve prices, \u00bdprice on Sunday.</p>'
        '<mbp:pagebreak/><h2>Second part</h2><p>\u2018Fin\u2019.</p>'
        '</body></html>').encode('cp1252')
assert len(TEXT) <= 4096

title = 'Caf\u00e9 \u201cNoir\u201d'.encode('cp1252')
write_book(sys.argv[1], TEXT, title,
           [(100, 'Ren\u00e9e Marchand'.encode('cp1252')), (503, title), (106, b'2010-02-01'), (524, b'fr')],
           encoding=1252, pdb_name=b'Cafe_Noir')
