"""Writes a MOBI 6 (MOBI7-only) book from scratch: uncompressed text records, an EXTH header and any picture
records. Shared by the fixture scripts that make books kindlegen would not make."""
import struct

RECORD_SIZE = 4096


def exth(records):
    body = b''.join(struct.pack('>II', tag, len(value) + 8) + value for tag, value in records)
    pad = (4 - len(body) % 4) % 4
    return b'EXTH' + struct.pack('>II', len(body) + 12, len(records)) + body + b'\0' * pad


def write_book(path, text, title, exth_records, encoding=1252, pdb_name=b'Book', unique_id=0x1234, locale=0x0C,
               pictures=(), stamp=0x5A000000):
    """text and title are bytes in the book's encoding (1252 or 65001); exth_records (tag, bytes) pairs;
    pictures the picture records after the text (recindex 1, 2, ...); stamp the creation and modification
    times of the database header."""
    chunks = [text[i:i + RECORD_SIZE] for i in range(0, len(text), RECORD_SIZE)] or [b'']
    ex = exth(exth_records)
    header_len = 232
    full_name_offset = 16 + header_len + len(ex)
    mobi = bytearray(16 + header_len)
    struct.pack_into('>HHIHHHH', mobi, 0, 1, 0, len(text), len(chunks), RECORD_SIZE, 0, 0)  # no compression
    mobi[16:20] = b'MOBI'
    struct.pack_into('>IIIII', mobi, 20, header_len, 2, encoding, unique_id, 6)
    for off in range(40, 80, 4):
        struct.pack_into('>I', mobi, off, 0xFFFFFFFF)
    struct.pack_into('>IIIIIIII', mobi, 80, 1 + len(chunks), full_name_offset, len(title), locale, 0, 0, 6,
                     1 + len(chunks) if pictures else 0xFFFFFFFF)
    struct.pack_into('>IIIII', mobi, 112, 0, 0, 0, 0, 0x50)
    struct.pack_into('>IIIII', mobi, 164, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0)
    struct.pack_into('>HHI', mobi, 192, 1, len(chunks), 1)
    struct.pack_into('>IIIIIIIIIIHHI', mobi, 200, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, 0,
                     0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF)
    rec0 = bytes(mobi) + ex + title + b'\0' * (4 - len(title) % 4 + 4)

    records = [rec0] + chunks + list(pictures) + [b'\xe9\x8e\x0d\x0a']
    table_end = 78 + 8 * len(records) + 2
    offsets, pos = [], table_end
    for r in records:
        offsets.append(pos)
        pos += len(r)
    pdb = bytearray(78)
    pdb[0:32] = pdb_name.ljust(32, b'\0')
    struct.pack_into('>HHIII', pdb, 32, 0, 0, stamp, stamp, 0)
    pdb[60:68] = b'BOOKMOBI'
    struct.pack_into('>IIH', pdb, 68, 2 * len(records) - 1, 0, len(records))
    out = (bytes(pdb) + b''.join(struct.pack('>II', o, 2 * i) for i, o in enumerate(offsets)) + b'\0\0'
           + b''.join(records))
    with open(path, 'wb') as f:
        f.write(out)
