#!/usr/bin/python3
"""Draws the window's art into resources/: button faces, background bitmaps,
the panel picture, the application icon and the mark of a failed book.

Re-runnable: ./scripts/make-art.py [OUT_DIR] (default: resources/ of the tree).
Needs Debian's python3-pil and the Liberation fonts (fonts-liberation2).
Everything is drawn at four times its size and scaled down, so edges and
captions come out smooth.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

SS = 4  # supersampling factor
FONT_DIRS = ["/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"]

# Palette shared by every piece so they read as one set.
HEADER_TOP = (144, 195, 230)
HEADER_BOTTOM = (87, 150, 195)
BODY_EDGE = (177, 224, 255)
BODY_MIDDLE = (101, 182, 252)
RULE_A = (177, 224, 255)
RULE_B = (171, 221, 255)
BOX_FILL = (247, 251, 255)  # the labels' and radios' own background
BOX_BORDER = (100, 100, 100)
INK = (22, 58, 98)


def font(size, bold=True):
    name = "LiberationSans-Bold.ttf" if bold else "LiberationSans-Regular.ttf"
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit("make-art: Liberation Sans not found (apt-get install fonts-liberation2)")


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def vgradient(w, h, top, bottom):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w, y)], fill=mix(top, bottom, y / max(1, h - 1)))
    return img


def hgradient_mirrored(w, h, edge, middle):
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    for x in range(w):
        t = 1 - abs(x - (w - 1) / 2) / ((w - 1) / 2)
        d.line([(x, 0), (x, h)], fill=mix(edge, middle, t))
    return img


# ---- buttons -------------------------------------------------------------

# Face colours per state: gradient top, gradient bottom, border, caption.
TOP_ROW = {
    "normal": ((255, 255, 255), (211, 232, 249), (49, 96, 145), INK),
    "hover": ((255, 255, 255), (226, 243, 255), (24, 128, 222), (10, 70, 140)),
    "pressed": ((188, 214, 238), (226, 240, 252), (30, 70, 115), INK),
}
PRIMARY = {
    "normal": ((92, 170, 240), (28, 104, 190), (18, 70, 135), (255, 255, 255)),
    "hover": ((122, 190, 250), (46, 126, 212), (18, 80, 150), (255, 255, 255)),
    "pressed": ((24, 92, 170), (66, 146, 222), (12, 56, 110), (236, 244, 255)),
}
STOP = {
    "normal": ((240, 110, 96), (196, 52, 40), (130, 30, 22), (255, 255, 255)),
    "hover": ((250, 140, 126), (214, 72, 58), (140, 36, 26), (255, 255, 255)),
    "pressed": ((176, 44, 34), (226, 96, 84), (110, 24, 18), (255, 240, 238)),
}


def glyph(d, kind, cx, cy, r, colour):
    """A small sign in a round badge: plus, folder, minus, cross, question."""
    w = max(SS, round(r * 0.28))
    if kind == "plus":
        d.line([(cx - r * 0.5, cy), (cx + r * 0.5, cy)], fill=colour, width=w)
        d.line([(cx, cy - r * 0.5), (cx, cy + r * 0.5)], fill=colour, width=w)
    elif kind == "minus":
        d.line([(cx - r * 0.5, cy), (cx + r * 0.5, cy)], fill=colour, width=w)
    elif kind == "cross":
        k = r * 0.38
        d.line([(cx - k, cy - k), (cx + k, cy + k)], fill=colour, width=w)
        d.line([(cx - k, cy + k), (cx + k, cy - k)], fill=colour, width=w)
    elif kind == "folder":
        x0, y0, x1, y1 = cx - r * 0.58, cy - r * 0.4, cx + r * 0.58, cy + r * 0.45
        d.rectangle([x0, y0, x0 + r * 0.5, y0 + r * 0.2], fill=colour)
        d.rectangle([x0, y0 + r * 0.15, x1, y1], fill=colour)


def button(path, size, caption, scheme, state, sign=None, radius=None, text_px=None):
    w, h = size
    top, bottom, border, ink = scheme[state]
    W, H = w * SS, h * SS
    r = (radius if radius is not None else min(9, h // 4)) * SS
    shadow = SS  # one pixel of soft shadow under the face
    face = vgradient(W, H, top, bottom)
    mask = Image.new("L", (W, H), 0)
    md = ImageDraw.Draw(mask)
    md.rounded_rectangle([SS, 0, W - 1 - SS, H - 1 - shadow], radius=r, fill=255)
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    # Soft shadow below the face.
    sh = Image.new("L", (W, H), 0)
    ImageDraw.Draw(sh).rounded_rectangle([SS, shadow, W - 1 - SS, H - 1], radius=r, fill=70)
    sh = sh.filter(ImageFilter.GaussianBlur(SS))
    img.paste((10, 40, 80, 255), (0, 0), sh)
    img.paste(face, (0, 0), mask)
    d = ImageDraw.Draw(img)
    # The hovered face gets a doubled border, so the change is seen at a glance.
    edge = 2 * SS if state == "hover" else SS
    d.rounded_rectangle([SS, 0, W - 1 - SS, H - 1 - shadow], radius=r, outline=border, width=edge)
    if state != "pressed":  # a gloss line just inside the top edge
        d.line([(r, SS * 2), (W - r, SS * 2)], fill=(255, 255, 255, 150), width=SS)
    dy = SS if state == "pressed" else 0
    # Caption (and badge), centred in the face.
    px = text_px or max(10, round(h * 0.3))
    f = font(px * SS)
    badge = 0
    if sign:
        badge = round(h * 0.5) * SS
    gap = 6 * SS if sign else 0
    inner = W - 2 * SS - 2 * 8 * SS
    while True:
        tw = d.textlength(caption, font=f)
        if badge + gap + tw <= inner or f.size <= 8 * SS:
            break
        f = font(f.size - SS)
    total = badge + gap + tw
    x = (W - total) / 2
    cy = (H - shadow) / 2 + dy
    if sign:
        bcol = (46, 118, 190) if scheme is TOP_ROW else (255, 255, 255)
        gcol = (255, 255, 255) if scheme is TOP_ROW else border
        d.ellipse([x, cy - badge / 2, x + badge, cy + badge / 2], fill=bcol)
        glyph(d, sign, x + badge / 2, cy, badge / 2, gcol)
    d.text((x + badge + gap, cy), caption, font=f, fill=ink, anchor="lm")
    img.resize((w, h), Image.LANCZOS).save(path)


BUTTONS = [
    # file stem, size, caption, scheme, sign
    ("add-files", (156, 44), "Add File(s)", TOP_ROW, "plus"),
    ("add-folder", (156, 44), "Add Folder", TOP_ROW, "folder"),
    ("remove-selected", (156, 44), "Remove Selected", TOP_ROW, "minus"),
    ("remove-all", (138, 44), "Remove All", TOP_ROW, "cross"),
    ("help", (77, 37), "Help", TOP_ROW, None),
    ("convert-all", (144, 48), "Convert All", PRIMARY, None),
    ("convert-selected", (186, 50), "Convert Selected", PRIMARY, None),
    ("stop", (39, 25), "Stop", STOP, None),
]

# ---- background ----------------------------------------------------------


def header(w=800, h=87):
    img = vgradient(w, h, HEADER_TOP, HEADER_BOTTOM)
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (w, 0)], fill=mix(HEADER_TOP, (255, 255, 255), 0.35))
    d.line([(0, h - 1), (w, h - 1)], fill=mix(HEADER_BOTTOM, (0, 0, 0), 0.15))
    return img


def rule(w, h, vertical):
    img = Image.new("RGB", (w, h), RULE_A)
    d = ImageDraw.Draw(img)
    # The outer two lines a touch deeper, so the rule reads as an edge.
    for i in range(2):
        if vertical:
            d.line([(i, 0), (i, h)], fill=RULE_B)
        else:
            d.line([(0, h - 1 - i), (w, h - 1 - i)], fill=RULE_B)
    return img


def settings_box(w=518, h=184):
    img = Image.new("RGB", (w, h), BOX_FILL)
    ImageDraw.Draw(img).rectangle([0, 0, w - 1, h - 1], outline=BOX_BORDER)
    return img


def button_back(w=800, h=574):
    img = hgradient_mirrored(w, h, BODY_EDGE, BODY_MIDDLE)
    img.paste(header(w, 87), (0, 0))
    return img


# ---- panel picture and icon ----------------------------------------------


def book_mark(d, x, y, s, cover, page):
    """An open book seen from the front, s wide."""
    h = s * 0.62
    d.polygon([(x, y + h * 0.08), (x + s / 2, y + h * 0.18), (x + s / 2, y + h), (x, y + h * 0.9)], fill=cover)
    d.polygon([(x + s, y + h * 0.08), (x + s / 2, y + h * 0.18), (x + s / 2, y + h), (x + s, y + h * 0.9)], fill=cover)
    m = s * 0.05
    d.polygon([(x + m, y + h * 0.02), (x + s / 2, y + h * 0.12), (x + s / 2, y + h * 0.92), (x + m, y + h * 0.82)], fill=page)
    d.polygon([(x + s - m, y + h * 0.02), (x + s / 2, y + h * 0.12), (x + s / 2, y + h * 0.92), (x + s - m, y + h * 0.82)], fill=page)
    for i in range(4):
        t = 0.3 + i * 0.14
        lw = max(1, round(s * 0.012))
        d.line([(x + m * 2.5, y + h * t), (x + s / 2 - m, y + h * (t + 0.07))], fill=(170, 190, 210), width=lw)
        d.line([(x + s - m * 2.5, y + h * t), (x + s / 2 + m, y + h * (t + 0.07))], fill=(170, 190, 210), width=lw)


def panel_picture(path, w=245, h=456):
    W, H = w * SS, h * SS
    img = vgradient(W, H, (255, 255, 255), (226, 241, 253))
    d = ImageDraw.Draw(img)
    band = 120 * SS
    d.rectangle([0, 0, W, band], fill=HEADER_BOTTOM)
    band_img = vgradient(W, band, HEADER_TOP, HEADER_BOTTOM)
    img.paste(band_img, (0, 0))
    d.text((W / 2, 48 * SS), "Tavistel", font=font(34 * SS), fill=(255, 255, 255), anchor="mm")
    d.text((W / 2, 86 * SS), "Kindle books to EPUB", font=font(15 * SS, bold=False), fill=(235, 245, 255), anchor="mm")
    book_mark(d, W / 2 - 70 * SS, 150 * SS, 140 * SS, (46, 118, 190), (255, 255, 255))
    lines = [
        ("Your Kindle books,", True),
        ("ready for every reader.", True),
        ("", False),
        ("Add books with Add File(s)", False),
        ("or drop them on the list,", False),
        ("then press Convert All.", False),
    ]
    y = 270 * SS
    for text, bold in lines:
        if text:
            d.text((W / 2, y), text, font=font((15 if bold else 13) * SS, bold), fill=INK, anchor="mm")
        y += (22 if bold else 19) * SS
    d.line([(30 * SS, H - 34 * SS), (W - 30 * SS, H - 34 * SS)], fill=(177, 210, 235), width=SS)
    d.text((W / 2, H - 18 * SS), "Harrowgate", font=font(12 * SS, bold=False), fill=(90, 120, 150), anchor="mm")
    img.resize((w, h), Image.LANCZOS).save(path)


def icon(size):
    S = 256 * SS
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    face = vgradient(S, S, (92, 170, 240), (24, 86, 160))
    mask = Image.new("L", (S, S), 0)
    ImageDraw.Draw(mask).rounded_rectangle([8 * SS, 8 * SS, S - 8 * SS, S - 8 * SS], radius=48 * SS, fill=255)
    img.paste(face, (0, 0), mask)
    d = ImageDraw.Draw(img)
    book_mark(d, 40 * SS, 56 * SS, 176 * SS, (255, 255, 255), (231, 242, 252))
    # The arrow of the conversion, under the book.
    d.polygon([(84 * SS, 190 * SS), (150 * SS, 190 * SS), (150 * SS, 172 * SS), (184 * SS, 202 * SS),
               (150 * SS, 232 * SS), (150 * SS, 214 * SS), (84 * SS, 214 * SS)], fill=(255, 200, 70))
    return img.resize((size, size), Image.LANCZOS)


def failed_mark(size):
    """The mark of a failed book in the list: a red badge (the Stop button's
    red) with a white exclamation mark."""
    S = 64 * SS
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    top, bottom, border, _ = STOP["normal"]
    mask = Image.new("L", (S, S), 0)
    ImageDraw.Draw(mask).ellipse([2 * SS, 2 * SS, S - 2 * SS, S - 2 * SS], fill=255)
    img.paste(vgradient(S, S, top, bottom), (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.ellipse([2 * SS, 2 * SS, S - 2 * SS, S - 2 * SS], outline=border, width=3 * SS)
    c = S / 2
    w = 9 * SS
    d.rounded_rectangle([c - w / 2, 13 * SS, c + w / 2, 38 * SS], radius=w / 2, fill=(255, 255, 255))
    d.ellipse([c - w / 2 - SS, 43 * SS, c + w / 2 + SS, 43 * SS + w + 2 * SS], fill=(255, 255, 255))
    return img.resize((size, size), Image.LANCZOS)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for sub in ("buttons", "background", "icons"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    for stem, size, caption, scheme, sign in BUTTONS:
        for state in ("normal", "hover", "pressed"):
            radius = 6 if stem == "stop" else None
            px = 11 if stem == "stop" else (13 if scheme is TOP_ROW else None)
            button(os.path.join(out, "buttons", f"{stem}-{state}.png"), size, caption, scheme, state, sign, radius, px)
    bg = os.path.join(out, "background")
    button_back().save(os.path.join(bg, "button-back.png"))
    settings_box().save(os.path.join(bg, "settings-back.png"))
    header().save(os.path.join(bg, "header.png"))
    hgradient_mirrored(800, 487, BODY_EDGE, BODY_MIDDLE).save(os.path.join(bg, "panel-back.png"))
    rule(800, 5, vertical=False).save(os.path.join(bg, "hline.png"))
    rule(5, 2000, vertical=True).save(os.path.join(bg, "vline.png"))
    panel_picture(os.path.join(bg, "panel-picture.png"))
    for s in (16, 32, 48, 64, 128, 256):
        icon(s).save(os.path.join(out, "icons", f"tavistel-{s}.png"))
    for s in (16, 32):
        failed_mark(s).save(os.path.join(out, "icons", f"failed-{s}.png"))


if __name__ == "__main__":
    main()
