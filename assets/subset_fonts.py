#!/usr/bin/python3
"""Builds assets/fonts/regular.ttf and bold.ttf from Debian's Open Sans.

The game only draws printable ASCII, so each face is cut down to those 95
characters (plus the glyph drawn for anything else), hinting is dropped, the
design grid is rescaled to 1000 units per em, and the vertical metrics are set
to ascender 950, descender -250, line gap 0: one line is then exactly 1.2
times the font size in both faces, whatever the renderer reads them from.

Needs python3-fonttools and fonts-open-sans. Run from anywhere:
    /usr/bin/python3 assets/subset_fonts.py
"""
import pathlib

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

SOURCE_DIR = pathlib.Path("/usr/share/fonts/truetype/open-sans")
OUT_DIR = pathlib.Path(__file__).resolve().parent / "fonts"
FACES = {"regular.ttf": "OpenSans-Regular.ttf", "bold.ttf": "OpenSans-Bold.ttf"}

UNITS_PER_EM = 1000
ASCENDER = 950
DESCENDER = -250


def subset_to_ascii(font):
    options = subset.Options()
    options.hinting = False
    options.layout_features = []
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]  # keep copyright and licence names
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=range(0x20, 0x7F))
    subsetter.subset(font)


def set_line_metrics(font):
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = ASCENDER, DESCENDER, 0
    os2 = font["OS/2"]
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ASCENDER, DESCENDER, 0
    os2.usWinAscent, os2.usWinDescent = ASCENDER, -DESCENDER
    os2.version = max(os2.version, 4)  # the flag below exists from version 4 on
    os2.fsSelection |= 1 << 7  # USE_TYPO_METRICS: every reader takes the same numbers


def build(out_name, source_name):
    font = TTFont(SOURCE_DIR / source_name)
    subset_to_ascii(font)
    scale_upem(font, UNITS_PER_EM)
    set_line_metrics(font)
    target = OUT_DIR / out_name
    font.save(target)
    print(f"{target}: {target.stat().st_size} bytes, {len(font.getGlyphOrder())} glyphs")


if __name__ == "__main__":
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for out_name, source_name in FACES.items():
        build(out_name, source_name)
