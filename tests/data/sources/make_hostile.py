#!/usr/bin/env python3
"""Writes small MOBI7 books (UTF-8, uncompressed) whose metadata or links kindlegen would refuse.
Usage: make_hostile.py <output folder>"""
import os
import struct
import sys


def exth(records):
    body = b''.join(struct.pack('>II', tag, len(value) + 8) + value for tag, value in records)
    pad = (4 - len(body) % 4) % 4
    return b'EXTH' + struct.pack('>II', len(body) + 12, len(records)) + body + b'\0' * pad


def mobi7(path, text, title, records, pictures=()):
    """One uncompressed text record of UTF-8 markup; `records` are (EXTH tag, bytes), `pictures`
    the picture records after the text (recindex 1, 2, ...)."""
    assert len(text) <= 4096
    ex = exth([(503, title)] + records)
    header_len = 232
    full_name_offset = 16 + header_len + len(ex)
    mobi = bytearray(16 + header_len)
    struct.pack_into('>HHIHHHH', mobi, 0, 1, 0, len(text), 1, 4096, 0, 0)
    mobi[16:20] = b'MOBI'
    struct.pack_into('>IIIII', mobi, 20, header_len, 2, 65001, 0x4854, 6)
    for off in range(40, 80, 4):
        struct.pack_into('>I', mobi, off, 0xFFFFFFFF)
    struct.pack_into('>IIIIIIII', mobi, 80, 2, full_name_offset, len(title), 0x09, 0, 0, 6,
                     2 if pictures else 0xFFFFFFFF)
    struct.pack_into('>IIIII', mobi, 112, 0, 0, 0, 0, 0x50)
    struct.pack_into('>IIIII', mobi, 164, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0)
    struct.pack_into('>HHI', mobi, 192, 1, 1, 1)
    struct.pack_into('>IIIIIIIIIIHHI', mobi, 200, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, 0,
                     0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF)
    rec0 = bytes(mobi) + ex + title + b'\0' * (4 - len(title) % 4 + 4)
    book = [rec0, text] + list(pictures) + [b'\xe9\x8e\x0d\x0a']
    table_end = 78 + 8 * len(book) + 2
    offsets, pos = [], table_end
    for r in book:
        offsets.append(pos)
        pos += len(r)
    pdb = bytearray(78)
    pdb[0:32] = os.path.basename(path).split('.')[0].encode().ljust(32, b'\0')
    struct.pack_into('>HHIII', pdb, 32, 0, 0, 0x5A000000, 0x5A000000, 0)
    pdb[60:68] = b'BOOKMOBI'
    struct.pack_into('>IIH', pdb, 68, 2 * len(book) - 1, 0, len(book))
    table = b''.join(struct.pack('>II', o, 2 * i) for i, o in enumerate(offsets))
    with open(path, 'wb') as out:
        out.write(bytes(pdb) + table + b'\0\0' + b''.join(book))


def utf8(text):
    return text.encode('utf-8')


folder = sys.argv[1]

# Characters XML cannot hold in the title, the headings and the metadata; a language written
# with an underscore.
mobi7(os.path.join(folder, 'hostile_text.azw'),
      utf8('<html><head><guide></guide></head><body>'
           '<h1>Chapter\u0001 One\uffff</h1><p>The first\u0002 chapter.</p>'
           '<mbp:pagebreak/><h1>\u0003\u0004</h1><p>A heading of nothing but controls.</p>'
           '<mbp:pagebreak/><h1>Part &#xD800;Two</h1><p>The second\ufffe chapter.</p>'
           '</body></html>'),
      utf8('Hostile\u0001 Title\ufffe'),
      [(100, utf8('Ann\u0007 Author\uffff')), (103, utf8('About\u0008 it\ufffe')), (106, b'2020-05-01'),
       (524, b'en_US')])

# A language of 300 characters of garbage (tests put other values in its place, padded with spaces).
garbage = ('en-<b>"&\u00e9\u0001' + 'x' * 300)[:300]
mobi7(os.path.join(folder, 'hostile_language.azw'),
      utf8('<html><head><guide></guide></head><body><h1>Language</h1><p>A book in no language.</p>'
           '</body></html>'),
      utf8('Hostile Language'),
      [(100, b'Ann Author'), (524, utf8(garbage))])

# Links past the end of the text: one in the text, one in the guide; beside them a sound link, one
# whose position falls inside a tag, and a picture (the links are made without libmobi here).
body = ('<html><head><guide><reference type="toc" title="Contents" filepos=0000099999 /></guide></head>'
        '<body><h1>Links</h1><p><a filepos=0000099999>A broken link</a> and '
        '<a filepos=TARGET____>a sound one</a> and <a filepos=INSIDE____>one into a tag</a>.</p>'
        '<p><img recindex="00001" /></p><mbp:pagebreak/>'
        '<h1>Target</h1><p class="inside">The sound link lands here.</p></body></html>')
target = body.index('<h1>Target')
inside = body.index('class="inside"')
body = body.replace('TARGET____', '%010d' % target).replace('INSIDE____', '%010d' % inside)
gif = (b'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00'
       b',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;')
mobi7(os.path.join(folder, 'hostile_filepos.azw'), utf8(body), utf8('Hostile Links'),
      [(100, b'Ann Author'), (524, b'en')], [gif])
