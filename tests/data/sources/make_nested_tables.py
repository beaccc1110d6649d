#!/usr/bin/env python3
"""Writes a MOBI 6 book whose text opens 3000 tables inside one another, never closed: each level is
<table><tr><td>, every second one with the <tbody> a browser puts in written out.
Usage: make_nested_tables.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

TEXT = ('<html><head><guide></guide></head><body>'
        '<h1>Nested tables</h1><p>Before the tables.</p>'
        + '<table><tr><td><table><tbody><tr><td>' * 1500
        + 'The innermost cell.</body></html>').encode('utf-8')

title = b'Nested tables'
write_book(sys.argv[1], TEXT, title, [(100, b'Tess Hostile'), (503, title), (524, b'en')],
           encoding=65001, pdb_name=b'Nested_tables')
