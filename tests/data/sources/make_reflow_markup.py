#!/usr/bin/env python3
"""Writes a MOBI 6 book (UTF-8, uncompressed, German) in the markup older MOBI 6 makers write and kindlegen
would rewrite: width and height attributes on headings, paragraphs, lists and their items, blocks, quotes,
a table, a cell, a rule and a picture, an empty spacer block, <br/></br> pairs and a lone </br>, list items
holding nothing but the anchors links land on (one the last item, one an anchor before its item), and
definition lists whose terms have no description or are followed by a paragraph or a block.
Usage: make_reflow_markup.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

GIF = (b'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00'
       b',\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;')

LONG = ('Die Schutzabdeckung des Linsensystems wird vorsichtig abgenommen, und die Glasflächen werden '
        'auf Sprünge und Beschläge geprüft, bevor das Feuer gezündet wird.')

TEXT = (
    '<html><head><guide></guide></head><body>'
    '<h2 height="12pt" width="0pt">2.10. Veröffentlichungen</h2>'
    '<p width="-12pt" height="6pt">' + LONG + '</p>'
    '<p width="18pt" height="0pt">Die Donaudampfschifffahrtsgesellschaftskapitänsmützenabzeichenverordnung gilt '
    'hier nicht.</p>'
    '<ul height="6pt" width="0pt">'
    '<li height="6pt" width="0pt">' + LONG + '</li>'
    '<li height="6pt" width="0pt">Den Hauptschalter auf „Betrieb“ stellen; die Kontrollleuchte muss grün '
    'leuchten.</li></ul>'
    '<ol height="6pt" width="0pt"><li height="3pt" width="0pt">Optik drehen.</li>'
    '<li height="3pt" width="0pt">Kennung prüfen.</li></ol>'
    '<div width="0pt" height="6pt">Hinweis: Bei Sturm bleibt die Wartungsklappe geschlossen, auch wenn die '
    'Anzeige etwas anderes meldet.</div>'
    '<blockquote width="0pt" height="6pt">Ein Licht, das niemand sieht, ist kein Licht.</blockquote>'
    '<div height="24pt"></div>'
    '<table width="100%"><tr><td width="30%">Kennung</td><td>Fl(3) W 15s</td></tr></table>'
    '<hr width="50%"/>'
    '<p><img recindex="00001" width="16" height="16" alt="Lampe"/> Die Lampe.</p>'
    '<p>Erste Zeile<br/></br>Zweite Zeile<br></br></br>Nach einer Leerzeile.</p>'
    '<p>Ein einsames</br>Ende.</p>'
    '<mbp:pagebreak/>'
    '<h2>Literatur</h2>'
    '<p>Siehe <a filepos=TARGET_A__>die Grundlagen</a>, <a filepos=TARGET_B__>die Mitte</a> und '
    '<a filepos=TARGET_E__>die Nachträge</a>.</p>'
    '<ol>'
    '<li><a>@A</a></li>'
    '<li>Hollmann, G.: Leuchtfeuer an der Nordseeküste. Bremerhaven 2009.</li>'
    '<li>@B <a></a> </li>'
    '<li>Petersen, K.: Optik und Kennung. Kiel 2011.</li>'
    '<li><a>@E</a></li>'
    '</ol>'
    '<p>Weitere Titel folgen.</p>'
    '<h2>Begriffe</h2>'
    '<dl><dt>Kennung</dl>'
    '<dl><dt>Feuer<p>Ein Licht mit fester Kennung.</p><dt>Blitz<div>Ein kurzes Aufleuchten.</div></dl>'
    '<dl><dt>灯台</dt><dd>Leuchtturm.</dd><dt>航路標識</dt></dl>'
    '</body></html>').encode('utf-8')

# The links land on the anchor inside the first and last items and just before the middle item's tag.
targets = {b'TARGET_A__': TEXT.index(b'<a>@A'), b'TARGET_B__': TEXT.index(b'<li>@B'),
           b'TARGET_E__': TEXT.index(b'<a>@E')}
for marker in (b'@A', b'@B ', b'@E'):
    TEXT = TEXT.replace(marker, b' ' * len(marker))  # the same length: the positions stay
for marker, at in targets.items():
    TEXT = TEXT.replace(marker, b'%010d' % at)
assert len(TEXT) <= 8192

title = 'Alte Leuchtfeuer'.encode('utf-8')
write_book(sys.argv[1], TEXT, title, [(100, b'Greta Hollmann'), (503, title), (106, b'2009-03-01'), (524, b'de')],
           encoding=65001, pdb_name=b'Alte_Leuchtfeuer', unique_id=0x4d41, locale=0x07, pictures=[GIF],
           stamp=0x5E100000)
