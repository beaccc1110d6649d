#!/usr/bin/python3
# Draws the pictures of the fixed-layout fixtures (Debian's python3-pil and fonts-dejavu-core):
# every page a flat colour with its number large enough to read in a screenshot of the page, and
# a frame at its very edge, so that a page cut at any side shows it.
#     /usr/bin/python3 make_fixed_pictures.py
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def page(path, size, colour, label, caption):
    w, h = size
    img = Image.new("RGB", size, colour)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w - 1, h - 1], outline=(200, 0, 0), width=8)
    big = ImageFont.truetype(FONT, h // 3)
    box = d.textbbox((0, 0), label, font=big)
    d.text(((w - (box[2] - box[0])) // 2 - box[0], (h - (box[3] - box[1])) // 2 - box[1]), label,
           fill=(255, 255, 255), font=big)
    small = ImageFont.truetype(FONT, h // 20)
    d.text((24, h - h // 20 - 32), caption, fill=(255, 255, 255), font=small)
    img.save(path, "JPEG", quality=60)


comic = os.path.join(HERE, "fixed_comic")
for n, colour in enumerate([(40, 60, 120), (30, 110, 60), (120, 50, 110), (140, 90, 20)], start=1):
    page(os.path.join(comic, "page%d.jpg" % n), (600, 800), colour, str(n), "comic page %d" % n)

book = os.path.join(HERE, "fixed_picturebook")
page(os.path.join(book, "cover.jpg"), (800, 600), (160, 40, 40), "C", "picture book cover")
for n, colour in enumerate([(30, 90, 150), (60, 130, 50), (150, 110, 30)], start=1):
    page(os.path.join(book, "page%d.jpg" % n), (800, 600), colour, str(n), "picture book page %d" % n)
