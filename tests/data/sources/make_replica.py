#!/usr/bin/env python3
"""Writes a print replica: a MOBI book whose text is a PDF behind a "%MOP" header, as libmobi reads one
(the PDF's offset in the text at byte 12, its length at byte 16, both big-endian), with the title,
author, date, language, publisher and cover in its EXTH header and the cover as its one picture record.
Usage: make_replica.py <printed.pdf> <cover.png> <out.azw4>"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

pdf = open(sys.argv[1], 'rb').read()
cover = open(sys.argv[2], 'rb').read()
HEADER = 32
text = b'%MOP' + b'\0' * 8 + struct.pack('>II', HEADER, len(pdf)) + b'\0' * (HEADER - 20) + pdf

title = 'Garden Birds'.encode('utf-8')
write_book(sys.argv[3], text, title,
           [(100, 'Hester Wren'.encode('utf-8')), (101, b'Hedgerow Press'), (503, title),
            (106, b'2019-04-01'), (524, b'en-GB'), (201, struct.pack('>I', 0))],
           encoding=65001, pdb_name=b'Garden_Birds', pictures=[cover])
