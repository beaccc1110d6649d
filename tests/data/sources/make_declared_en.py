#!/usr/bin/env python3
"""Writes a MOBI 6 book that declares the language en (EXTH 524 and the header's locale) while its title,
author and text are Japanese (the opening of Natsume Soseki's "I Am a Cat", 1905), with an English word
among them and a page break (two parts); dated 2023-03-06T18:06:57Z, a date with its time of day.
Usage: make_declared_en.py <out.azw>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mobi6_book import write_book  # noqa: E402

TEXT = ('<html><head><guide></guide></head><body>'
        '<h1>一</h1>'
        '<p>吾輩は猫である。名前はまだ無い。</p>'
        '<p>どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。'
        '吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。</p>'
        '<mbp:pagebreak/><h1>二</h1>'
        '<p>吾輩は新年来多少有名になったので、猫ながらちょっと鼻が高く感ぜらるるのはありがたい。'
        '元朝早々主人の許へ一枚の絵端書が来た。これは彼の交友某画家からの年始状であるが、上部を赤、下部を深緑りで塗って、'
        'その真中に一の動物が蹲踞しているところをパステルで書いてある。主人は例の書斎でこの絵を、横から見たり、竪から眺めたりして、'
        'うまい色だなと云う。英語で言えば <i>cat</i> である。</p>'
        '</body></html>').encode('utf-8')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    title = '吾輩は猫である'.encode('utf-8')
    write_book(sys.argv[1], TEXT, title,
               [(503, title), (100, '夏目漱石'.encode('utf-8')), (106, b'2023-03-06T18:06:57Z'), (524, b'en')],
               encoding=65001, pdb_name=b'declared_en', unique_id=0x4A41, locale=0x09)


if __name__ == '__main__':
    main()
