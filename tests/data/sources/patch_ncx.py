"""Changes the KF8 half of a hybrid book (kindlegen's default build) so that its contents are found
only another way, for the fixtures of books whose NCX index mobi2html once missed.

    python3 patch_ncx.py kindle-pos BOOK OUT   # the KF8 index's kindle:pos tag (6) renamed to 69:
                                               # its entries keep only their offset in the text (tag 1)
    python3 patch_ncx.py mobi6-only BOOK OUT   # the KF8 header names no NCX index: only the MOBI 6
                                               # half has one
"""
import struct
import sys


def records(book):
    count = struct.unpack_from('>H', book, 76)[0]
    starts = [struct.unpack_from('>I', book, 78 + 8 * i)[0] for i in range(count)]
    return starts


def kf8_record0(book, starts):
    for i, at in enumerate(starts):
        if book[at:at + 8] == b'BOUNDARY':
            return i + 1
    sys.exit('not a hybrid book')


def main():
    mode, source, out = sys.argv[1:4]
    book = bytearray(open(source, 'rb').read())
    starts = records(book)
    first = kf8_record0(book, starts)
    header = starts[first]
    assert book[header + 16:header + 20] == b'MOBI'
    ncx_field = header + 0xF4  # the NCX index's record number, counted from the KF8 record 0
    ncx = struct.unpack_from('>I', book, ncx_field)[0]
    assert ncx != 0xFFFFFFFF
    if mode == 'mobi6-only':
        struct.pack_into('>I', book, ncx_field, 0xFFFFFFFF)
    elif mode == 'kindle-pos':
        indx = starts[first + ncx]
        assert book[indx:indx + 4] == b'INDX'
        tagx = indx + struct.unpack_from('>I', book, indx + 4)[0]
        assert book[tagx:tagx + 4] == b'TAGX'
        length = struct.unpack_from('>I', book, tagx + 4)[0]
        renamed = 0
        for at in range(tagx + 12, tagx + length, 4):
            if book[at] == 6 and book[at + 3] == 0:
                book[at] = 69
                renamed += 1
        assert renamed == 1
    else:
        sys.exit('unknown mode ' + mode)
    open(out, 'wb').write(book)


main()
