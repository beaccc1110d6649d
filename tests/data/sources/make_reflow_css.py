#!/usr/bin/env python3
"""Writes a MOBI 6 book whose style sheet and style attributes name remote files in every spelling a
CSS parser reads as an address (kindlegen rewrites or refuses such CSS), between rules of its own.
Usage: make_reflow_css.py <out.azw>"""
import struct
import sys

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
RECORD = 4096


def exth(records):
    body = b''.join(struct.pack('>II', tag, len(value) + 8) + value for tag, value in records)
    pad = (4 - len(body) % 4) % 4
    return b'EXTH' + struct.pack('>II', len(body) + 12, len(records)) + body + b'\0' * pad


texts = [TEXT[i:i + RECORD] for i in range(0, len(TEXT), RECORD)]
title = b'Hostile Style'
ex = exth([(100, b'Ada Whitlock'), (503, title), (106, b'2020-05-01'), (524, b'en')])
header_len = 232
full_name_offset = 16 + header_len + len(ex)
mobi = bytearray(16 + header_len)
struct.pack_into('>HHIHHHH', mobi, 0, 1, 0, len(TEXT), len(texts), RECORD, 0, 0)  # no compression
mobi[16:20] = b'MOBI'
struct.pack_into('>IIIII', mobi, 20, header_len, 2, 65001, 0x4321, 6)
for off in range(40, 80, 4):
    struct.pack_into('>I', mobi, off, 0xFFFFFFFF)
struct.pack_into('>IIIIIIII', mobi, 80, 1 + len(texts), full_name_offset, len(title), 0x09, 0, 0, 6, 0xFFFFFFFF)
struct.pack_into('>IIIII', mobi, 112, 0, 0, 0, 0, 0x50)
struct.pack_into('>IIIII', mobi, 164, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0)
struct.pack_into('>HHI', mobi, 192, 1, len(texts), 1)
struct.pack_into('>IIIIIIIIIIHHI', mobi, 200, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, 0,
                 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF)
rec0 = bytes(mobi) + ex + title + b'\0' * (4 - len(title) % 4 + 4)

records = [rec0] + texts + [b'\xe9\x8e\x0d\x0a']
table_end = 78 + 8 * len(records) + 2
offsets, pos = [], table_end
for r in records:
    offsets.append(pos)
    pos += len(r)
pdb = bytearray(78)
pdb[0:32] = b'Hostile_Style'.ljust(32, b'\0')
struct.pack_into('>HHIII', pdb, 32, 0, 0, 0x5E000000, 0x5E000000, 0)
pdb[60:68] = b'BOOKMOBI'
struct.pack_into('>IIH', pdb, 68, 2 * len(records) - 1, 0, len(records))
out = bytes(pdb) + b''.join(struct.pack('>II', o, 2 * i) for i, o in enumerate(offsets)) + b'\0\0' + b''.join(records)
open(sys.argv[1], 'wb').write(out)
