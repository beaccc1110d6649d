#!/usr/bin/env python3
"""Writes a MOBI 6 book whose style sheet and style attributes name remote files in every spelling a
CSS parser reads as an address (kindlegen rewrites or refuses such CSS), between rules of its own.
Usage: make_reflow_css.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

STYLE = r'''
@import "http://evil.invalid/a.css";
h1 { text-align: center; margin: 0 0 1em }
p.lead { text-indent: 0; font-weight: bold }
@import url(kindle:flow:0002?mime=text/css);
@import url(kindle:flow:0003?mime=text/css);
@import url(kindle:flow:0004?mime=text/css);
.note { font-size: 0.8em; background: image-set("http://evil.invalid/b.png" 1x) }
.a { color: #336; background: u\72 l(http://evil.invalid/c.png) }
.b { background: \75 rl(http://evil.invalid/d.png); margin-left: 2em }
.c { width: expression(alert(1)); -moz-binding: url(http://evil.invalid/e.xml#x); behavior: url(http://evil.invalid/f.htc) }
.d { background: u/**/rl(http://evil.invalid/g.png); background: image("http://evil.invalid/h.png"); background: -webkit-image-set(url(http://evil.invalid/i.png) 1x) }
.e { background: cross-fade(url(http://evil.invalid/j.png), url(http://evil.invalid/k.png), 50%); font-style: italic }
@font-face { font-family: "Evil"; src: local("Evil"), url(http://evil.invalid/l.ttf) }
@namespace e url(http://evil.invalid/ns);
blockquote { margin: 1em 2em }
'''

TEXT = ('<html><head><guide></guide><style>' + STYLE + '</style></head><body>'
        '<h1>Hostile Style</h1>'
        '<p class="lead">The lamp was lit at dusk.</p>'
        '<p class="a" style="color: red; background: u\\72 l(http://evil.invalid/m.png)">The keeper climbed the stair.</p>'
        '<p class="b" style="width: expression(alert(2)); font-style: italic">The wind rose.</p>'
        '<p class="c" style="background: image-set(&quot;http://evil.invalid/n.png&quot; 1x); text-align: right">'
        'The boats came in.</p>'
        '<blockquote class="d">A note in the log.</blockquote>'
        '<mbp:pagebreak/><h2>Morning</h2><p class="note e">The sea was calm.</p>'
        '</body></html>').encode('utf-8')

title = b'Hostile Style'
write_book(sys.argv[1], TEXT, title, [(100, b'Ada Whitlock'), (503, title), (106, b'2020-05-01'), (524, b'en')],
           encoding=65001, pdb_name=b'Hostile_Style', unique_id=0x4321, locale=0x09, stamp=0x5E000000)
