#!/usr/bin/env python3
"""Gives a KF8 book a larger copy of one of its pictures, in the high-resolution container kindlegen 2.9
appends to a book whose pictures it had to shrink (as measured on its output): after the book's records a
BOUNDARY record, a CONT header, one slot per resource up to the given one (the four bytes A0A0A0A0 for a
resource without a copy; for the given one "CRES", 8 more header bytes and the picture, padded with zero
bytes to a multiple of four), the list of the copies' kindle:embed links, CONTBOUNDARY, then the
end-of-file record. The CONT header holds only its length and the number of slots (kindlegen's also
carries an EXTH block and fields no reader needs).
Usage: put_cres.py <in.azw> <picture number from 0> <picture> <out.azw>"""
import struct
import sys

EOF_RECORD = b'\xe9\x8e\r\n'


def records_of(book):
    count = struct.unpack_from('>H', book, 76)[0]
    offsets = [struct.unpack_from('>I', book, 78 + 8 * i)[0] for i in range(count)] + [len(book)]
    return [book[offsets[i]:offsets[i + 1]] for i in range(count)]


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    book = open(sys.argv[1], 'rb').read()
    number = int(sys.argv[2])
    picture = open(sys.argv[3], 'rb').read()
    records = records_of(book)
    tail = [records.pop()] if records[-1] == EOF_RECORD else [EOF_RECORD]
    # kindlegen pads the record with zero bytes to a multiple of four.
    cres = b'CRES' + struct.pack('>II', 0, 12) + picture
    slots = [b'\xa0\xa0\xa0\xa0'] * number + [cres + b'\0' * (-len(cres) % 4)]
    container = ([b'BOUNDARY', b'CONT' + struct.pack('>II', 12, len(slots))] + slots
                 + [b'kindle:embed:%04d?mime=image/jpg|' % (number + 1), b'CONTBOUNDARY'])
    records += container + tail

    header = bytearray(book[:78])
    struct.pack_into('>IIH', header, 68, 2 * len(records) - 1, 0, len(records))
    pos = 78 + 8 * len(records) + 2
    table = b''
    for i, r in enumerate(records):
        table += struct.pack('>II', pos, 2 * i)
        pos += len(r)
    with open(sys.argv[4], 'wb') as out:
        out.write(bytes(header) + table + b'\0\0' + b''.join(records))


if __name__ == '__main__':
    main()
