#!/usr/bin/python3
"""Draws the game's tile sheet, assets/tiles.png.

512 by 512 pixels, 8 columns by 8 rows of 64-pixel tiles; tile i sits at
column i % 8, row i // 8. The file is an 8-bit palette PNG whose transparency
chunk gives every palette entry its alpha, so shadows can be translucent.

Every picture is one small function below that draws into a 64 by 64 tile
with names from PALETTE. Light comes from the top left: highlights go on the
upper and left edges, shade on the lower and right ones. Sprites and markers
get a dark outline and keep transparent pixels around them, because the game
makes their soft shadow from the alpha channel. Floors, wall tops and wall
faces fill the whole tile and repeat without seams.

Needs Debian's python3-pil. Run from anywhere:
    /usr/bin/python3 assets/generate_tiles.py [--preview docs/tile-sheet.png]
"""
import argparse
import pathlib
import random

from PIL import Image, ImageDraw

TILE = 64
SHEET = 512

# name: (r, g, b, a). Index 0 is "clear" (fully transparent).
PALETTE = {
    "clear": (0, 0, 0, 0),
    "ink": (22, 17, 26, 255),  # outlines
    # rock floor, upper levels
    "rock_deep": (72, 52, 42, 255),
    "rock": (96, 70, 54, 255),
    "rock_light": (118, 88, 66, 255),
    "rock_high": (142, 110, 82, 255),
    # crates, upper wall tops
    "crate_deep": (86, 54, 30, 255),
    "crate": (128, 84, 44, 255),
    "crate_light": (164, 114, 60, 255),
    "crate_high": (196, 148, 84, 255),
    # riveted metal
    "steel_deep": (50, 54, 66, 255),
    "steel": (88, 96, 112, 255),
    "steel_light": (128, 138, 154, 255),
    "steel_high": (184, 194, 206, 255),
    # deep levels: planks and dark crates
    "plank_deep": (70, 38, 28, 255),
    "plank": (112, 62, 40, 255),
    "plank_light": (146, 86, 54, 255),
    "plank_high": (176, 112, 70, 255),
    "dark_crate_deep": (34, 24, 24, 255),
    "dark_crate": (58, 40, 36, 255),
    "dark_crate_light": (84, 60, 50, 255),
    "dark_crate_high": (110, 82, 64, 255),
    # astronaut
    "suit": (226, 228, 234, 255),
    "suit_shade": (160, 166, 184, 255),
    "visor": (46, 110, 170, 255),
    "visor_glint": (170, 226, 250, 255),
    "signal": (236, 132, 40, 255),
    "signal_shade": (178, 84, 28, 255),
    # slime
    "slime_deep": (160, 52, 112, 255),
    "slime": (224, 104, 166, 255),
    "slime_light": (250, 164, 204, 255),
    # roach
    "roach_deep": (66, 32, 20, 255),
    "roach": (120, 60, 30, 255),
    "roach_light": (170, 98, 50, 255),
    "roach_belly": (204, 150, 92, 255),
    # rock man
    "stone_deep": (70, 66, 64, 255),
    "stone": (112, 106, 98, 255),
    "stone_light": (152, 144, 130, 255),
    "ember": (255, 150, 40, 255),
    "ember_hot": (255, 230, 120, 255),
    # crystals and gems
    "teal_deep": (22, 110, 124, 255),
    "teal": (52, 188, 196, 255),
    "teal_light": (150, 240, 236, 255),
    "gold_deep": (176, 122, 20, 255),
    "gold": (244, 202, 52, 255),
    "gold_light": (255, 244, 160, 255),
    "ruby": (210, 44, 70, 255),
    "ruby_light": (255, 130, 150, 255),
    "amethyst": (150, 70, 210, 255),
    "amethyst_light": (206, 150, 255, 255),
    "white": (255, 255, 255, 255),
    # selection mark
    "mark_deep": (36, 120, 40, 255),
    "mark": (84, 200, 64, 255),
    "mark_light": (170, 246, 120, 255),
    # rope and the hole
    "hole": (10, 8, 12, 255),
    "hole_rim": (40, 30, 30, 255),
    "rope": (206, 172, 108, 255),
    "rope_shade": (146, 112, 66, 255),
    # markers
    "miss": (214, 222, 236, 255),
    "miss_shade": (130, 140, 164, 255),
    "hit": (240, 60, 40, 255),
    "hit_light": (255, 210, 80, 255),
    # translucent shadows
    "shadow_faint": (14, 8, 22, 48),
    "shadow": (14, 8, 22, 88),
    "shadow_strong": (14, 8, 22, 128),
    # beam glow
    "beam_glow": (60, 220, 200, 110),
}
NAMES = list(PALETTE)
INDEX = {name: i for i, name in enumerate(NAMES)}
assert len(NAMES) <= 256


class Tile:
    """A 64 by 64 palette image with a few drawing helpers that take palette names."""

    def __init__(self):
        self.image = Image.new("P", (TILE, TILE), 0)
        self.draw = ImageDraw.Draw(self.image)
        self.pixels = self.image.load()

    def px(self, x, y, colour):
        if 0 <= x < TILE and 0 <= y < TILE:
            self.pixels[x, y] = INDEX[colour]

    def get(self, x, y):
        return NAMES[self.pixels[x % TILE, y % TILE]]

    def rect(self, x0, y0, x1, y1, colour):  # inclusive corners
        self.draw.rectangle((x0, y0, x1, y1), fill=INDEX[colour])

    def fill(self, colour):
        self.rect(0, 0, TILE - 1, TILE - 1, colour)

    def line(self, points, colour, width=1):
        self.draw.line(points, fill=INDEX[colour], width=width)

    def ellipse(self, x0, y0, x1, y1, colour):
        self.draw.ellipse((x0, y0, x1, y1), fill=INDEX[colour])

    def polygon(self, points, colour):
        self.draw.polygon(points, fill=INDEX[colour])

    def wrap_px(self, x, y, colour):
        """A pixel that wraps around the edges, for patterns that must tile."""
        self.pixels[x % TILE, y % TILE] = INDEX[colour]

    def shaded_ellipse(self, x0, y0, x1, y1, deep, base, light):
        """A ball lit from the top left: dark body, base offset up-left, a highlight spot."""
        self.ellipse(x0, y0, x1, y1, deep)
        w, h = x1 - x0, y1 - y0
        self.ellipse(x0, y0, x1 - max(1, w // 6), y1 - max(1, h // 6), base)
        self.ellipse(x0 + w // 5, y0 + h // 6, x0 + w // 5 + max(1, w // 4), y0 + h // 6 + max(1, h // 5), light)

    def outline(self, colour="ink"):
        """Rings every opaque shape with one pixel of colour (4-neighbourhood)."""
        solid = {(x, y) for x in range(TILE) for y in range(TILE)
                 if PALETTE[NAMES[self.pixels[x, y]]][3] == 255}
        for x in range(TILE):
            for y in range(TILE):
                if (x, y) in solid:
                    continue
                if any((x + dx, y + dy) in solid for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    self.pixels[x, y] = INDEX[colour]

    def mirrored(self):
        self.image = self.image.transpose(Image.Transpose.FLIP_LEFT_RIGHT)
        self.draw = ImageDraw.Draw(self.image)
        self.pixels = self.image.load()
        return self


# ---------------------------------------------------------------- shared pieces

def speckle(tile, rng, colours, count):
    for _ in range(count):
        tile.wrap_px(rng.randrange(TILE), rng.randrange(TILE), rng.choice(colours))


def pebble(tile, cx, cy, r, deep, base, light):
    """A small stone lit from the top left, wrapped around the tile edges."""
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            if dx * dx + dy * dy <= r * r:
                shade = deep if dx + dy > r // 2 else base
                shade = light if dx + dy < -r // 2 else shade
                tile.wrap_px(cx + dx, cy + dy, shade)


def rivet(tile, x, y, base="steel", light="steel_high", deep="steel_deep"):
    tile.px(x, y, light)
    tile.px(x + 1, y, base)
    tile.px(x, y + 1, base)
    tile.px(x + 1, y + 1, deep)


def bevelled_panel(tile, x0, y0, x1, y1, deep, base, light, high):
    """A raised rectangle: light top and left edges, dark bottom and right edges."""
    tile.rect(x0, y0, x1, y1, base)
    tile.line([(x0, y0), (x1, y0)], high)
    tile.line([(x0, y0), (x0, y1)], light)
    tile.line([(x0, y1), (x1, y1)], deep)
    tile.line([(x1, y0), (x1, y1)], deep)


def crate_top(tile, deep, base, light, high, brace):
    """A crate seen from above: a frame, three boards, and a brace across them."""
    tile.fill(deep)
    bevelled_panel(tile, 1, 1, 62, 62, deep, light, high, high)
    tile.rect(5, 5, 58, 58, deep)
    for i, y in enumerate((6, 23, 40)):
        bevelled_panel(tile, 6, y, 57, y + 15, deep, base, light, light)
        for gx in range(10 + i * 7, 54, 19):  # grain
            tile.line([(gx, y + 5), (gx + 6, y + 5)], deep)
    if brace == "diagonal":
        for t in range(-1, 2):
            tile.line([(6, 57 + t), (57, 6 + t)], light if t < 1 else deep)
    for x, y in ((3, 3), (59, 3), (3, 59), (59, 59)):
        tile.px(x, y, high)
        tile.px(x + 1, y + 1, deep)


def shadow_gradient(tile, coverage):
    """coverage(x, y) gives 0 (none) to 3 (strongest) shadow at a pixel."""
    levels = [None, "shadow_faint", "shadow", "shadow_strong"]
    for y in range(TILE):
        for x in range(TILE):
            level = coverage(x, y)
            if level:
                tile.px(x, y, levels[level])


def pixel_text(tile, text, x, y, scale, face, shade):
    """Chunky capitals, 5 by 7 cells, with a lower shade row for depth."""
    glyphs = {
        "M": ["X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"],
        "I": ["XXX", ".X.", ".X.", ".X.", ".X.", ".X.", "XXX"],
        "S": [".XXX", "X...", "X...", ".XX.", "...X", "...X", "XXX."],
        "H": ["X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
        "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
        "!": ["X", "X", "X", "X", "X", ".", "X"],
    }
    cx = x
    for letter in text:
        rows = glyphs[letter]
        for gy, row in enumerate(rows):
            for gx, cell in enumerate(row):
                if cell == "X":
                    colour = shade if gy >= 5 else face
                    tile.rect(cx + gx * scale, y + gy * scale, cx + (gx + 1) * scale - 1,
                              y + (gy + 1) * scale - 1, colour)
        cx += (len(rows[0]) + 1) * scale


def gem(tile, cx, cy, r, deep, base, light):
    """A cut gem: a diamond with a lit upper-left facet."""
    tile.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], deep)
    tile.polygon([(cx, cy - r), (cx, cy), (cx - r, cy)], light)
    tile.polygon([(cx, cy - r), (cx + r - 1, cy), (cx, cy)], base)


def crystal(tile, x, base_y, w, h, deep, base, light):
    """An upright crystal spike: left face lit, right face in shade."""
    top = (x, base_y - h)
    tile.polygon([top, (x - w, base_y - h // 4), (x - w, base_y), (x, base_y + 2)], light)
    tile.polygon([top, (x + w, base_y - h // 4), (x + w, base_y), (x, base_y + 2)], base)
    tile.line([top, (x, base_y + 2)], deep)
    tile.line([(x + w, base_y - h // 4), (x + w, base_y), (x, base_y + 2)], deep)


# ---------------------------------------------------------------- floors, walls, doors

def rock_floor(tile):
    rng = random.Random(1)
    tile.fill("rock")
    speckle(tile, rng, ["rock_deep", "rock_light"], 360)
    for _ in range(9):
        pebble(tile, rng.randrange(TILE), rng.randrange(TILE), rng.choice((2, 2, 3)),
               "rock_deep", "rock_light", "rock_high")
    for _ in range(3):  # hairline cracks
        x, y = rng.randrange(TILE), rng.randrange(TILE)
        for _ in range(10):
            tile.wrap_px(x, y, "rock_deep")
            x += rng.choice((1, 1, 0))
            y += rng.choice((1, 0, -1))


def crate_wall_top(tile):
    crate_top(tile, "crate_deep", "crate", "crate_light", "crate_high", brace=None)


def riveted_plate_face(tile):
    tile.fill("steel")
    for y0 in (0, 32):
        bevelled_panel(tile, 0, y0, 63, y0 + 31, "steel_deep", "steel", "steel_light", "steel_high")
        tile.rect(6, y0 + 7, 57, y0 + 24, "steel_light")
        tile.rect(7, y0 + 8, 57, y0 + 24, "steel")
        tile.line([(7, y0 + 24), (57, y0 + 24)], "steel_high")
        for x in (3, 59):
            for y in (y0 + 3, y0 + 27):
                rivet(tile, x, y)
    tile.line([(0, 63), (63, 63)], "ink")  # the seam at the foot of the wall


def astronaut(tile):
    tile.rect(15, 26, 22, 45, "suit_shade")  # backpack
    tile.rect(16, 27, 21, 30, "signal")
    tile.shaded_ellipse(20, 24, 45, 50, "suit_shade", "suit", "white")  # torso
    tile.rect(23, 48, 30, 59, "suit_shade")  # legs
    tile.rect(23, 48, 28, 57, "suit")
    tile.rect(35, 48, 42, 59, "suit_shade")
    tile.rect(35, 48, 40, 57, "suit")
    tile.rect(22, 58, 31, 61, "steel")  # boots
    tile.rect(34, 58, 43, 61, "steel")
    tile.rect(42, 32, 48, 38, "suit_shade")  # arm reaching forward
    tile.rect(42, 32, 47, 36, "suit")
    tile.rect(47, 34, 50, 39, "signal")  # glove
    tile.rect(25, 36, 37, 40, "signal")  # chest band
    tile.rect(25, 40, 37, 40, "signal_shade")
    tile.shaded_ellipse(18, 4, 46, 30, "suit_shade", "suit", "white")  # helmet
    tile.ellipse(29, 10, 46, 25, "visor")  # visor faces right
    tile.ellipse(33, 12, 38, 16, "visor_glint")
    tile.px(43, 20, "visor_glint")
    tile.outline()


def shadow_left(tile):
    shadow_gradient(tile, lambda x, y: 3 if x < 6 else 2 if x < 11 else 1 if x < 16 else 0)


def shadow_bottom(tile):
    shadow_gradient(tile, lambda x, y: 3 if y > 57 else 2 if y > 52 else 1 if y > 47 else 0)


def shadow_left_and_bottom(tile):
    def coverage(x, y):
        left = 3 if x < 6 else 2 if x < 11 else 1 if x < 16 else 0
        bottom = 3 if y > 57 else 2 if y > 52 else 1 if y > 47 else 0
        return max(left, bottom)
    shadow_gradient(tile, coverage)


def shadow_wedge(tile):
    def coverage(x, y):
        reach = 4 + (TILE - y) * 18 // TILE  # wide at the top, narrowing downwards
        return 3 if x < reach * 0.4 else 2 if x < reach * 0.7 else 1 if x < reach else 0
    shadow_gradient(tile, coverage)


def corner_shade(tile):
    def coverage(x, y):
        d = (x * x + y * y) ** 0.5
        return 3 if d < 7 else 2 if d < 13 else 1 if d < 20 else 0
    shadow_gradient(tile, coverage)


def selection_mark(tile):
    tile.rect(9, 56, 54, 61, "mark_deep")
    tile.rect(9, 56, 53, 59, "mark")
    tile.line([(10, 56), (52, 56)], "mark_light")
    for x in (9, 54):
        tile.px(x, 56, "clear")
        tile.px(x, 61, "clear")
    tile.outline()


def door_block(tile, top, keypad=False):
    """A riveted metal door panel from row top to the bottom edge."""
    bevelled_panel(tile, 0, top, 63, 63, "steel_deep", "steel", "steel_light", "steel_high")
    tile.rect(4, top + 4, 59, 59, "steel_deep")
    bevelled_panel(tile, 5, top + 5, 58, 58, "steel_deep", "steel_light", "steel_high", "steel_high")
    for y in range(top + 10, 56, 6):  # ribs
        tile.line([(9, y), (54, y)], "steel")
    for x in (2, 60):
        for y in (top + 2, 60):
            rivet(tile, x, y)
    tile.line([(0, top), (63, top)], "ink")
    if keypad:
        tile.rect(24, top + 14, 39, top + 33, "ink")
        tile.rect(25, top + 15, 38, top + 18, "ruby")
        tile.px(26, top + 16, "ruby_light")
        for ky in range(3):
            for kx in range(3):
                tile.px(26 + kx * 5, top + 22 + ky * 4, "steel_high")
                tile.px(27 + kx * 5, top + 22 + ky * 4, "steel_light")


def door_closed_horizontal(tile):
    door_block(tile, 0)


def door_opening_horizontal(tile):
    door_block(tile, 30)


def door_open_horizontal(tile):
    tile.rect(0, 52, 63, 63, "steel_deep")
    tile.rect(0, 53, 63, 60, "steel")
    tile.line([(0, 53), (63, 53)], "steel_high")
    for x in (4, 20, 36, 52):
        rivet(tile, x, 56)
    tile.line([(0, 52), (63, 52)], "ink")
    tile.line([(0, 63), (63, 63)], "ink")


def post(tile, top, lit=False):
    """A narrow metal door post from row top down to the bottom edge."""
    tile.rect(25, top, 38, 63, "steel_deep")
    tile.rect(25, top, 35, 63, "steel")
    tile.line([(26, top + 1), (26, 63)], "steel_high")
    tile.line([(27, top + 1), (27, 63)], "steel_light")
    for y in range(top + 6, 60, 12):
        rivet(tile, 31, y)
    if lit:
        tile.rect(27, top + 2, 36, top + 6, "ember")
        tile.rect(29, top + 3, 33, top + 4, "ember_hot")
    tile.outline()


def door_closed_vertical(tile):
    post(tile, 2)


def door_opening_vertical(tile):
    post(tile, 14, lit=True)


def door_open_vertical(tile):
    post(tile, 26)


# ---------------------------------------------------------------- creatures

def slime(tile):
    tile.ellipse(8, 38, 56, 62, "slime_deep")  # wide base, sagging under its weight
    tile.ellipse(14, 14, 50, 50, "slime_deep")  # dome
    tile.ellipse(9, 38, 53, 59, "slime")
    tile.ellipse(14, 14, 47, 47, "slime")
    tile.ellipse(20, 20, 29, 27, "slime_light")  # gloss
    tile.px(31, 19, "slime_light")
    tile.px(14, 50, "slime_light")
    tile.px(15, 51, "slime_light")
    for ex in (29, 39):  # eyes
        tile.rect(ex, 30, ex + 3, 36, "ink")
        tile.px(ex, 30, "white")
        tile.px(ex, 31, "white")
    tile.line([(31, 42), (34, 44), (38, 42)], "slime_deep")
    tile.outline()


def slime_flattened(tile):
    tile.ellipse(6, 46, 58, 60, "slime_deep")
    tile.ellipse(8, 46, 54, 57, "slime")
    tile.ellipse(14, 48, 26, 51, "slime_light")
    for ex in (30, 38):  # crossed-out eyes
        tile.px(ex, 51, "ink")
        tile.px(ex + 2, 51, "ink")
        tile.px(ex + 1, 52, "ink")
        tile.px(ex, 53, "ink")
        tile.px(ex + 2, 53, "ink")
    tile.ellipse(50, 56, 56, 59, "slime")
    tile.outline()


def roach_legs(tile, body_y, up=False):
    for i, x in enumerate((20, 30, 40)):
        if up:
            tile.line([(x, body_y), (x - 4, body_y - 10), (x - 2, body_y - 16)], "roach_deep", 2)
        else:
            tile.line([(x, body_y), (x - 5 + i * 2, body_y + 9), (x - 8 + i * 4, body_y + 12)], "roach_deep", 2)


def roach(tile):
    roach_legs(tile, 46)
    tile.shaded_ellipse(10, 30, 46, 52, "roach_deep", "roach", "roach_light")  # shell
    tile.line([(28, 31), (28, 50)], "roach_deep")  # wing split
    tile.shaded_ellipse(42, 34, 56, 48, "roach_deep", "roach", "roach_light")  # head
    tile.px(51, 38, "ember_hot")  # eye
    tile.px(52, 38, "ink")
    tile.line([(52, 35), (58, 26), (62, 24)], "roach_deep")  # antennae
    tile.line([(49, 34), (52, 24), (56, 20)], "roach_deep")
    tile.outline()


def roach_on_back(tile):
    tile.shaded_ellipse(10, 40, 50, 60, "roach_deep", "roach_belly", "white")
    for y in (46, 51, 56):  # belly segments
        tile.line([(16, y), (44, y)], "roach_light")
    roach_legs(tile, 44, up=True)
    tile.ellipse(46, 46, 56, 56, "roach")
    tile.line([(54, 48), (60, 44)], "roach_deep")
    tile.outline()


def rock_man(tile):
    tile.shaded_ellipse(18, 40, 30, 60, "stone_deep", "stone", "stone_light")  # legs
    tile.shaded_ellipse(34, 40, 46, 60, "stone_deep", "stone", "stone_light")
    tile.shaded_ellipse(8, 22, 22, 44, "stone_deep", "stone", "stone_light")  # arms
    tile.shaded_ellipse(42, 22, 56, 46, "stone_deep", "stone", "stone_light")
    tile.shaded_ellipse(14, 16, 50, 50, "stone_deep", "stone", "stone_light")  # body
    tile.shaded_ellipse(22, 4, 44, 24, "stone_deep", "stone", "stone_light")  # head
    tile.line([(26, 30), (32, 36), (30, 44)], "stone_deep")  # cracks
    tile.line([(38, 26), (42, 34)], "stone_deep")
    for ex in (29, 37):  # glowing eyes
        tile.rect(ex, 12, ex + 3, 14, "ember")
        tile.px(ex + 1, 13, "ember_hot")
    tile.outline()


def rock_man_crumbled(tile):
    rubble = [(10, 48, 24, 60), (22, 42, 40, 60), (36, 46, 52, 60), (46, 52, 56, 60), (18, 36, 30, 48)]
    for box in rubble:
        tile.shaded_ellipse(*box, "stone_deep", "stone", "stone_light")
    tile.rect(26, 46, 28, 47, "ember")  # a last ember
    tile.outline()


def metal_being(tile):
    tile.ellipse(8, 14, 56, 50, "steel_deep")  # ring
    tile.ellipse(10, 16, 54, 46, "steel_light")
    tile.ellipse(12, 17, 52, 45, "steel")
    tile.ellipse(18, 22, 46, 42, "clear")
    tile.ellipse(17, 21, 47, 43, "steel_deep")
    tile.ellipse(19, 23, 45, 41, "clear")
    tile.ellipse(26, 26, 38, 38, "teal_deep")  # floating core
    tile.ellipse(27, 27, 36, 36, "teal")
    tile.rect(29, 29, 31, 30, "teal_light")
    gem(tile, 32, 15, 5, "ruby", "ruby", "ruby_light")
    gem(tile, 11, 32, 5, "amethyst", "amethyst", "amethyst_light")
    gem(tile, 53, 32, 5, "teal_deep", "teal", "teal_light")
    gem(tile, 32, 48, 5, "gold_deep", "gold", "gold_light")
    tile.ellipse(22, 58, 42, 61, "shadow")  # it hovers
    tile.outline()


def loose_gems(tile):
    gem(tile, 18, 52, 5, "ruby", "ruby", "ruby_light")
    gem(tile, 32, 56, 4, "amethyst", "amethyst", "amethyst_light")
    gem(tile, 44, 50, 5, "teal_deep", "teal", "teal_light")
    gem(tile, 28, 46, 3, "gold_deep", "gold", "gold_light")
    tile.rect(38, 58, 47, 60, "steel")  # ring fragments
    tile.rect(8, 58, 14, 60, "steel_light")
    tile.outline()


# ---------------------------------------------------------------- the way down and treasure

def rope_hole(tile):
    tile.ellipse(6, 24, 58, 56, "hole_rim")
    tile.ellipse(9, 28, 55, 54, "hole")
    tile.ellipse(9, 25, 55, 33, "rock_light")  # far rim catches the light
    tile.ellipse(11, 27, 53, 35, "hole")
    tile.rect(30, 2, 34, 6, "steel")  # stake at the rim
    tile.rect(30, 2, 31, 5, "steel_high")
    for y in range(6, 46):  # a twisted rope hanging into the dark
        x = 32 + (y - 6) // 14
        tile.px(x - 1, y, "rope" if y % 4 < 2 else "rope_shade")
        tile.px(x, y, "rope_shade" if y % 4 < 2 else "rope")
        tile.px(x + 1, y, "rope_shade")
    for y in range(36, 46):  # swallowed by the dark
        tile.px(32 + (y - 6) // 14 + 1, y, "hole")
    tile.outline()


def yellow_crystal(tile):
    crystal(tile, 32, 50, 11, 38, "gold_deep", "gold", "gold_light")
    tile.px(28, 20, "white")
    tile.px(27, 22, "white")
    tile.outline()


def scattered_gems(tile):
    rng = random.Random(26)
    colours = [("gold_deep", "gold", "gold_light"), ("ruby", "ruby", "ruby_light"),
               ("teal_deep", "teal", "teal_light"), ("amethyst", "amethyst", "amethyst_light")]
    spots = [(16, 20), (40, 14), (28, 34), (48, 38), (14, 46), (36, 52), (52, 54)]
    for x, y in spots:
        gem(tile, x, y, rng.choice((3, 4)), *rng.choice(colours))
    tile.outline()


def crystal_cluster(tile):
    crystal(tile, 18, 54, 7, 26, "teal_deep", "teal", "teal_light")
    crystal(tile, 46, 54, 7, 30, "teal_deep", "teal", "teal_light")
    crystal(tile, 32, 56, 10, 50, "gold_deep", "gold", "gold_light")
    crystal(tile, 25, 58, 5, 16, "amethyst", "amethyst", "amethyst_light")
    crystal(tile, 40, 58, 5, 18, "ruby", "ruby", "ruby_light")
    for x, y in ((27, 14), (44, 30), (14, 34)):
        tile.px(x, y, "white")
    tile.outline()


def keypad_door(tile):
    door_block(tile, 0, keypad=True)


# ---------------------------------------------------------------- the deep levels

def plank_floor(tile):
    rng = random.Random(29)
    tile.fill("plank")
    for row in range(4):
        y0 = row * 16
        tile.line([(0, y0), (63, y0)], "plank_deep")
        tile.line([(0, y0 + 1), (63, y0 + 1)], "plank_light")
        seam = (row * 23 + 11) % TILE
        tile.line([(seam, y0), (seam, y0 + 15)], "plank_deep")
        tile.line([((seam + 1) % TILE, y0 + 1), ((seam + 1) % TILE, y0 + 15)], "plank_high")
        for _ in range(3):  # grain
            gx, gy = rng.randrange(TILE), y0 + rng.randrange(4, 14)
            for k in range(rng.randrange(6, 14)):
                tile.wrap_px(gx + k, gy, "plank_deep" if k % 5 else "plank_light")
        for nx in ((seam + 4) % TILE, (seam + 36) % TILE):  # nails
            tile.wrap_px(nx, y0 + 4, "steel_light")
            tile.wrap_px(nx, y0 + 12, "steel_light")


def dark_crate_wall_top(tile):
    crate_top(tile, "dark_crate_deep", "dark_crate", "dark_crate_light", "dark_crate_high", brace="diagonal")


def framed_planks_face(tile):
    tile.fill("plank_deep")
    for x0 in range(4, 60, 14):
        bevelled_panel(tile, x0, 4, x0 + 12, 57, "plank_deep", "plank", "plank_light", "plank_high")
        tile.line([(x0 + 5, 12), (x0 + 5, 26)], "plank_deep")
        tile.line([(x0 + 8, 32), (x0 + 8, 50)], "plank_deep")
    bevelled_panel(tile, 0, 0, 63, 3, "dark_crate_deep", "dark_crate", "dark_crate_light", "dark_crate_high")
    bevelled_panel(tile, 0, 58, 63, 63, "dark_crate_deep", "dark_crate", "dark_crate_light", "dark_crate_high")
    for x in (6, 30, 54):
        rivet(tile, x, 1, "dark_crate", "steel_light", "dark_crate_deep")
        rivet(tile, x, 60, "dark_crate", "steel_light", "dark_crate_deep")
    tile.line([(0, 63), (63, 63)], "ink")


# ---------------------------------------------------------------- effects and markers

def teal_stream(tile):
    tile.rect(0, 24, 63, 39, "beam_glow")
    tile.rect(0, 27, 63, 36, "teal_deep")
    tile.rect(0, 28, 63, 35, "teal")
    tile.rect(0, 30, 63, 32, "teal_light")
    for x in range(3, TILE, 9):  # sparks
        tile.px(x, 29, "white")
        tile.px((x + 5) % TILE, 34, "teal_light")


def miss_marker(tile):
    pixel_text(tile, "MISS", 4, 21, 3, "miss", "miss_shade")
    tile.outline()


def hit_marker(tile):
    pixel_text(tile, "HIT!", 6, 18, 3, "hit_light", "hit")
    tile.outline()


# ---------------------------------------------------------------- the sheet

PICTURES = [
    rock_floor,                 # 0
    crate_wall_top,             # 1
    riveted_plate_face,         # 2
    astronaut,                  # 3
    shadow_left,                # 4
    shadow_bottom,              # 5
    shadow_left_and_bottom,     # 6
    shadow_wedge,               # 7
    corner_shade,               # 8
    selection_mark,             # 9
    door_closed_horizontal,     # 10
    door_opening_horizontal,    # 11
    door_open_horizontal,       # 12
    door_closed_vertical,       # 13
    door_opening_vertical,      # 14
    door_open_vertical,         # 15
    slime,                      # 16
    slime_flattened,            # 17
    roach,                      # 18
    roach_on_back,              # 19
    rock_man,                   # 20
    rock_man_crumbled,          # 21
    metal_being,                # 22
    loose_gems,                 # 23
    rope_hole,                  # 24
    yellow_crystal,             # 25
    scattered_gems,             # 26
    crystal_cluster,            # 27
    keypad_door,                # 28
    plank_floor,                # 29
    dark_crate_wall_top,        # 30
    framed_planks_face,         # 31
    teal_stream,                # 32
    miss_marker,                # 33
    hit_marker,                 # 34
]


def build_sheet():
    sheet = Image.new("P", (SHEET, SHEET), 0)
    for index, picture in enumerate(PICTURES):
        tile = Tile()
        picture(tile)
        sheet.paste(tile.image, ((index % 8) * TILE, (index // 8) * TILE))
    colours = [PALETTE[name] for name in NAMES] + [(0, 0, 0, 255)] * (256 - len(NAMES))
    sheet.putpalette([channel for c in colours for channel in c[:3]])
    alpha = bytes(c[3] for c in colours)
    return sheet, alpha


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=pathlib.Path(__file__).resolve().parent / "tiles.png")
    parser.add_argument("--preview", help="also write a 2x preview on a checkerboard to this path")
    args = parser.parse_args()
    sheet, alpha = build_sheet()
    sheet.save(args.output, transparency=alpha, optimize=True)
    print(f"{args.output}: {pathlib.Path(args.output).stat().st_size} bytes")
    if args.preview:
        rgba = Image.open(args.output).convert("RGBA")
        board = Image.new("RGBA", rgba.size)
        cells = ImageDraw.Draw(board)
        for y in range(0, SHEET, 8):
            for x in range(0, SHEET, 8):
                cells.rectangle((x, y, x + 7, y + 7), fill=(58, 58, 64, 255) if (x + y) // 8 % 2 else (44, 44, 50, 255))
        board.alpha_composite(rgba)
        board.resize((SHEET * 2, SHEET * 2), Image.Resampling.NEAREST).save(args.preview)


if __name__ == "__main__":
    main()
