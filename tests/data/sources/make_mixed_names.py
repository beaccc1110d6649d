#!/usr/bin/env python3
"""Writes a small MOBI7 book (UTF-8) of English lines that hold right-to-left phrases: quoted Hebrew
names in a line and opening one, numbers and brackets in a phrase, Arabic punctuation, a
right-to-left override around Latin words and a number that ends a Hebrew phrase.
Usage: make_mixed_names.py <out.azw>"""
import struct
import sys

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


def exth(records):
    body = b''.join(struct.pack('>II', tag, len(value) + 8) + value for tag, value in records)
    pad = (4 - len(body) % 4) % 4
    return b'EXTH' + struct.pack('>II', len(body) + 12, len(records)) + body + b'\0' * pad


title = b'Mixed Names'
ex = exth([(100, b'Ruth Ellison'), (503, title), (106, b'2012-05-06'), (524, b'en')])
header_len = 232
full_name_offset = 16 + header_len + len(ex)
mobi = bytearray(16 + header_len)
struct.pack_into('>HHIHHHH', mobi, 0, 1, 0, len(TEXT), 1, 4096, 0, 0)  # no compression, one text record
mobi[16:20] = b'MOBI'
struct.pack_into('>IIIII', mobi, 20, header_len, 2, 65001, 0x2345, 6)
for off in range(40, 80, 4):
    struct.pack_into('>I', mobi, off, 0xFFFFFFFF)
struct.pack_into('>IIIIIIII', mobi, 80, 2, full_name_offset, len(title), 0x09, 0, 0, 6, 0xFFFFFFFF)
struct.pack_into('>IIIII', mobi, 112, 0, 0, 0, 0, 0x50)
struct.pack_into('>IIIII', mobi, 164, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0)
struct.pack_into('>HHI', mobi, 192, 1, 1, 1)
struct.pack_into('>IIIIIIIIIIHHI', mobi, 200, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, 0,
                 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF)
rec0 = bytes(mobi) + ex + title + b'\0' * (4 - len(title) % 4 + 4)

records = [rec0, TEXT, b'\xe9\x8e\x0d\x0a']
table_end = 78 + 8 * len(records) + 2
offsets, pos = [], table_end
for r in records:
    offsets.append(pos)
    pos += len(r)
pdb = bytearray(78)
pdb[0:32] = b'Mixed_Names'.ljust(32, b'\0')
struct.pack_into('>HHIII', pdb, 32, 0, 0, 0x5A000000, 0x5A000000, 0)
pdb[60:68] = b'BOOKMOBI'
struct.pack_into('>IIH', pdb, 68, 2 * len(records) - 1, 0, len(records))
out = bytes(pdb) + b''.join(struct.pack('>II', o, 2 * i) for i, o in enumerate(offsets)) + b'\0\0' + b''.join(records)
open(sys.argv[1], 'wb').write(out)
