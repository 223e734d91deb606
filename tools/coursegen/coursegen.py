#!/usr/bin/env python3
"""Builds the eleven built-in course pictures, assets/courses/NAME.bmp, from the
course descriptions in tools/coursegen/courses/NAME.course (old-stage-1 to
old-stage-4 and old-final-stage, new-stage-1 to new-stage-5 and new-final-stage:
the picture names the course table gives its stages).

    python3 tools/coursegen/coursegen.py                            # all courses
    python3 tools/coursegen/coursegen.py old-stage-4 new-stage-3    # some of them

A description is a list of drawing commands, one a line, drawn in order on a
480 x 360 picture; '#' starts a comment.

    bits 8|4                   bits per pixel of the picture
    start R G B                the three legend colours
    goal R G B
    path R G B
    limit S                    time limit in seconds, 5..135 in steps of 5
    colour NAME R G B          a named wall colour

    fill PATTERN ARGS [in X1 Y1 X2 Y2]   paint a wall pattern over the picture or a box
        plain C
        bricks BRICK MORTAR W H         bricks W x H with one-pixel mortar, rows offset
        checker A B S                   squares of S pixels
        stripes A B PERIOD WIDTH        diagonal stripes
        dots GROUND DOT SPACING R       a grid of round dots
        tiles FACE LIGHT DARK S         bevelled tiles of S pixels
        waves A B PERIOD AMPLITUDE      horizontal wavy bands
    border W C                 a frame W pixels wide round the picture

    KIND box X1 Y1 X2 Y2       a box, both corners included
    KIND line W X,Y X,Y ...    a polyline W pixels wide; upright and level runs are
                               drawn as boxes with square corners, slanted runs as
                               round-ended strokes
    KIND disc CX CY R          a round area
        KIND is start, goal, path or the name of a wall colour.
    edge W C                   a band W pixels wide of colour C on the wall side of
                               every start, goal and path pixel

The six header pixels are painted last from the legend colours and the limit.
The picture is written as a Windows BMP: 14-byte file header, 40-byte
information header, a colour table of 2^bits entries, uncompressed rows stored
bottom-up. Only the Python standard library is used.
"""

import math
import os
import struct
import sys

WIDTH, HEIGHT = 480, 360
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
LEGEND = ("start", "goal", "path")


class CourseError(Exception):
    pass


class Picture:
    def __init__(self):
        self.colours = {}      # name -> (r, g, b)
        self.px = [[None] * WIDTH for _ in range(HEIGHT)]  # colour names
        self.bits = 8
        self.limit = None

    # --- drawing primitives -------------------------------------------------
    def put(self, x, y, name):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            self.px[y][x] = name

    def box(self, x1, y1, x2, y2, name):
        x1, x2 = sorted((x1, x2))
        y1, y2 = sorted((y1, y2))
        for y in range(max(0, y1), min(HEIGHT - 1, y2) + 1):
            row = self.px[y]
            for x in range(max(0, x1), min(WIDTH - 1, x2) + 1):
                row[x] = name

    def disc(self, cx, cy, r, name):
        for y in range(math.floor(cy - r), math.ceil(cy + r) + 1):
            for x in range(math.floor(cx - r), math.ceil(cx + r) + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.put(x, y, name)

    def line(self, width, points, name):
        lo = -(width // 2)
        hi = width - width // 2 - 1
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            if ax == bx or ay == by:
                self.box(min(ax, bx) + lo, min(ay, by) + lo, max(ax, bx) + hi, max(ay, by) + hi, name)
            else:
                self.stroke(ax, ay, bx, by, width / 2.0, name)
        if len(points) == 1:
            x, y = points[0]
            self.box(x + lo, y + lo, x + hi, y + hi, name)

    def stroke(self, ax, ay, bx, by, r, name):
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        for y in range(math.floor(min(ay, by) - r), math.ceil(max(ay, by) + r) + 1):
            for x in range(math.floor(min(ax, bx) - r), math.ceil(max(ax, bx) + r) + 1):
                t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
                ex, ey = ax + t * dx - x, ay + t * dy - y
                if ex * ex + ey * ey <= r * r:
                    self.put(x, y, name)

    # --- wall patterns --------------------------------------------------------
    def fill(self, pattern, args, area):
        x1, y1, x2, y2 = area
        f = PATTERNS.get(pattern)
        if f is None:
            raise CourseError("unknown pattern " + pattern)
        paint = f(*args)
        for y in range(y1, y2 + 1):
            row = self.px[y]
            for x in range(x1, x2 + 1):
                row[x] = paint(x, y)

    def edge(self, width, name):
        legend = set(LEGEND)
        dist = [[None] * WIDTH for _ in range(HEIGHT)]
        frontier = [(x, y) for y in range(HEIGHT) for x in range(WIDTH) if self.px[y][x] in legend]
        for x, y in frontier:
            dist[y][x] = 0
        for step in range(1, width + 1):
            nxt = []
            for x, y in frontier:
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1),
                               (x + 1, y + 1), (x - 1, y - 1), (x + 1, y - 1), (x - 1, y + 1)):
                    if 0 <= nx < WIDTH and 0 <= ny < HEIGHT and dist[ny][nx] is None:
                        dist[ny][nx] = step
                        nxt.append((nx, ny))
            frontier = nxt
            for x, y in frontier:
                self.px[y][x] = name


def _plain(c):
    return lambda x, y: c


def _bricks(brick, mortar, w, h):
    w, h = int(w), int(h)

    def paint(x, y):
        row = y // h
        if y % h == h - 1:
            return mortar
        shift = (w // 2) if row % 2 else 0
        return mortar if (x + shift) % w == w - 1 else brick
    return paint


def _checker(a, b, s):
    s = int(s)
    return lambda x, y: a if (x // s + y // s) % 2 == 0 else b


def _stripes(a, b, period, width):
    period, width = int(period), int(width)
    return lambda x, y: b if (x + y) % period < width else a


def _dots(ground, dot, spacing, r):
    spacing, r = int(spacing), float(r)

    def paint(x, y):
        row = y // spacing
        ox = spacing // 2 if row % 2 else 0
        cx = ((x + ox) // spacing) * spacing + spacing / 2.0 - ox
        cy = row * spacing + spacing / 2.0
        return dot if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r else ground
    return paint


def _tiles(face, light, dark, s):
    s = int(s)

    def paint(x, y):
        u, v = x % s, y % s
        if u == 0 or v == 0:
            return light
        if u == s - 1 or v == s - 1:
            return dark
        return face
    return paint


def _waves(a, b, period, amplitude):
    period, amplitude = int(period), float(amplitude)

    def paint(x, y):
        yy = y + amplitude * math.sin(2 * math.pi * x / period)
        return b if int(math.floor(yy / (period / 4.0))) % 2 else a
    return paint


PATTERNS = {
    "plain": _plain, "bricks": _bricks, "checker": _checker, "stripes": _stripes,
    "dots": _dots, "tiles": _tiles, "waves": _waves,
}


def parse_point(text):
    x, y = text.split(",")
    return int(x), int(y)


def build(path):
    pic = Picture()
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    for number, raw in enumerate(lines, 1):
        words = raw.split("#", 1)[0].split()
        if not words:
            continue
        cmd, args = words[0], words[1:]
        try:
            run(pic, cmd, args)
        except (CourseError, ValueError, IndexError, KeyError) as e:
            raise CourseError("%s:%d: %s (%s)" % (path, number, raw.strip(), e))
    finish(pic, path)
    return pic


def run(pic, cmd, args):
    if cmd == "bits":
        pic.bits = int(args[0])
        if pic.bits not in (4, 8):
            raise CourseError("bits must be 4 or 8")
    elif cmd == "colour":
        pic.colours[args[0]] = tuple(int(a) for a in args[1:4])
    elif cmd in LEGEND and args[0].isdigit():
        pic.colours[cmd] = tuple(int(a) for a in args[0:3])
    elif cmd == "limit":
        pic.limit = int(args[0])
    elif cmd == "fill":
        area = (0, 0, WIDTH - 1, HEIGHT - 1)
        if "in" in args:
            i = args.index("in")
            area = tuple(int(a) for a in args[i + 1:i + 5])
            args = args[:i]
        pattern, rest = args[0], args[1:]
        conv = [colour_name(pic, a) if not a.replace(".", "").isdigit() else a for a in rest]
        pic.fill(pattern, conv, area)
    elif cmd == "border":
        w, c = int(args[0]), colour_name(pic, args[1])
        pic.box(0, 0, WIDTH - 1, w - 1, c)
        pic.box(0, HEIGHT - w, WIDTH - 1, HEIGHT - 1, c)
        pic.box(0, 0, w - 1, HEIGHT - 1, c)
        pic.box(WIDTH - w, 0, WIDTH - 1, HEIGHT - 1, c)
    elif cmd == "edge":
        pic.edge(int(args[0]), colour_name(pic, args[1]))
    else:
        draw(pic, cmd, args)


def colour_name(pic, name):
    if name not in pic.colours:
        raise CourseError("unknown colour " + name)
    return name


def draw(pic, kind, args):
    name = colour_name(pic, kind)
    shape = args[0]
    if shape == "box":
        pic.box(*(int(a) for a in args[1:5]), name)
    elif shape == "line":
        pic.line(int(args[1]), [parse_point(p) for p in args[2:]], name)
    elif shape == "disc":
        pic.disc(float(args[1]), float(args[2]), float(args[3]), name)
    else:
        raise CourseError("unknown shape " + shape)


def finish(pic, path):
    for name in LEGEND:
        if name not in pic.colours:
            raise CourseError("%s: no %s colour" % (path, name))
    if pic.limit is None:
        raise CourseError("%s: limit is required" % path)
    if pic.limit % 5 or not 5 <= pic.limit <= 135:
        raise CourseError("%s: limit must be 5..135 in steps of 5" % path)
    legend = {pic.colours[n] for n in LEGEND}
    if len(legend) != 3:
        raise CourseError("%s: the legend colours must differ" % path)
    for name, rgb in pic.colours.items():
        if name not in LEGEND and rgb in legend:
            raise CourseError("%s: wall colour %s equals a legend colour" % (path, name))
    # The header: digits of limit/5 - 1 in base 3, painted in start (0), goal (1)
    # or path (2); then the three legend corners.
    code = pic.limit // 5 - 1
    digits = (code // 9, (code % 9) // 3, code % 3)
    for x, d in enumerate(digits):
        pic.px[0][x] = LEGEND[d]
    pic.px[HEIGHT - 1][0] = "start"
    pic.px[HEIGHT - 1][WIDTH - 1] = "goal"
    pic.px[0][WIDTH - 1] = "path"


def encode(pic):
    for row in pic.px:
        for name in row:
            if name is None:
                raise CourseError("unpainted pixel")
    names = list(LEGEND) + sorted(n for n in pic.colours if n not in LEGEND)
    seen = set()
    for row in pic.px:
        seen.update(row)
    names = [n for n in names if n in seen or n in LEGEND]
    entries = 1 << pic.bits
    if len(names) > entries:
        raise CourseError("%d colours do not fit a %d-bit picture" % (len(names), pic.bits))
    index = {n: i for i, n in enumerate(names)}
    table = b"".join(struct.pack("<BBBB", b, g, r, 0)
                     for r, g, b in (pic.colours[n] for n in names))
    table += b"\0" * (4 * (entries - len(names)))
    rows = []
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up
        idx = [index[n] for n in pic.px[y]]
        if pic.bits == 8:
            data = bytes(idx)
        else:
            data = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, WIDTH, 2))
        data += b"\0" * ((-len(data)) % 4)
        rows.append(data)
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, pic.bits, 0, len(bits),
                       2835, 2835, entries, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    used = len(names)
    return head + info + table + bits, used


def main(argv):
    src = os.path.join(HERE, "courses")
    out = os.path.join(ROOT, "assets", "courses")
    wanted = set(argv[1:])
    os.makedirs(out, exist_ok=True)
    for fname in sorted(os.listdir(src)):
        if not fname.endswith(".course"):
            continue
        stem = fname[:-len(".course")]
        if wanted and stem not in wanted:
            continue
        pic = build(os.path.join(src, fname))
        data, used = encode(pic)
        target = os.path.join(out, stem + ".bmp")
        tmp = target + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, target)
        print("%s: %d bytes, %d-bit, %d colours" % (os.path.relpath(target, ROOT), len(data), pic.bits, used))


if __name__ == "__main__":
    try:
        main(sys.argv)
    except CourseError as e:
        sys.exit("coursegen: %s" % e)
