#!/usr/bin/env python3
"""Writes small MOBI7 books (UTF-8, uncompressed) whose metadata or links kindlegen would refuse.
Usage: make_hostile.py <output folder>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402


def mobi7(path, text, title, records, pictures=()):
    """One uncompressed text record of UTF-8 markup; `records` are (EXTH tag, bytes), `pictures`
    the picture records after the text (recindex 1, 2, ...)."""
    assert len(text) <= 4096
    write_book(path, text, title, [(503, title)] + records, encoding=65001,
               pdb_name=os.path.basename(path).split('.')[0].encode(), unique_id=0x4854, locale=0x09,
               pictures=pictures)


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
