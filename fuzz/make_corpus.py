#!/usr/bin/env python3
"""Writes the starting corpora of the fuzz targets: a few settings files, a few
small BMP pictures of every kind the course reader meets, and a few best-run
files. Run from anywhere;
the files go to corpus/ beside this script. Deterministic: the same bytes on
every run."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PROFILE = os.path.join(HERE, "corpus", "profile")
COURSE = os.path.join(HERE, "corpus", "course")
BESTRUN = os.path.join(HERE, "corpus", "bestrun")


def put(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- settings files

def sjis(text):
    return text.encode("cp932")


def profiles():
    crlf = "\r\n"
    settei = crlf.join([
        "[Settei]",
        "Cleared=XB3KQ",
        "NSCleared=P4M2A",
        "Cursor=1",
        "Sound=0",
        "Circle=2",
        "CountSpeed=30",
        "CanUseRightButton=1",
        "",
    ])
    high = crlf.join([
        "[HighScore]",
        "旧ステージ1= 1234",
        "ステージ5= 9876",
        "ファイナルステージ= 12999",
        r"C:\コース\mine.bmp= 2050",
        "",
    ])
    put(PROFILE, "sjis_full.ini", sjis(settei + crlf + high))
    # The same in UTF-8 with a byte order mark, as an editor might save it.
    put(PROFILE, "utf8_bom.ini", b"\xef\xbb\xbf" + (settei + high).encode("utf-8"))
    # Unix line ends, comments, blanks around names, duplicate sections and keys,
    # a section without its bracket, values with signs and junk.
    put(PROFILE, "odd_lines.ini", b"\n".join([
        b"; comment",
        b"  [ settei ]  ",
        b"  cursor  =  -12abc  ",
        b"CURSOR=7",
        b"sound=+0x10",
        b"[HighScore",
        b"no equals sign here",
        b"=empty name",
        b"[Settei]",
        b"Circle=99999999999999999999",
        b"CountSpeed=",
        b"",
    ]))
    # Escaped keys: a path holding '=', a line break and a character outside
    # code page 932; a value ending at a NUL; a lone CR inside a line.
    put(PROFILE, "escaped_keys.ini", b"\r\n".join([
        b"[HighScore]",
        b"C:\\a%3Db.bmp= 100",
        b"%3B%5Bx%0Ay.bmp= 200",
        b"%F0%9F%98%80.bmp= 300",
        b"nul= 4\x005",
        b"cr=1\r2",
        b"",
    ]))
    # Broken Shift-JIS: a lead byte at the end of a name and of the file.
    put(PROFILE, "broken_sjis.ini", b"[Settei]\r\n\x83\x58\x83=1\r\nCursor=\x82")


# ---------------------------------------------------------------- BMP pictures

def bmp(width, height, bits, pixels, palette=b"", compression=0, masks=b"", info=40):
    """A BMP file from its parts; height < 0 is a top-down picture."""
    if info == 12:
        header = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                             len(pixels), 2835, 2835, len(palette) // 4, 0)
    offset = 14 + len(header) + len(masks) + len(palette)
    size = offset + len(pixels)
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset) + header + masks + palette + pixels


def rows(height, row):
    """Pixel rows, each padded to four bytes, bottom row first."""
    out = b""
    for y in reversed(range(height)):
        r = row(y)
        out += r + b"\0" * (-len(r) % 4)
    return out


def palette(colours):
    return b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in colours)


PAL16 = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
         (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
         (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]


def rle8_course():
    """A 480 x 360 course in RLE8: wall, a start, path and goal band, and the six
    header pixels (start blue, goal yellow, path red; digits 0 1 2: 30 s)."""
    pal = palette([(90, 60, 30), (0, 0, 255), (255, 255, 0), (255, 0, 0)] + [(0, 0, 0)] * 252)
    wall, start, goal, path = 0, 1, 2, 3
    data = b""
    for y in reversed(range(360)):
        runs = []
        if y == 0:
            runs = [(1, start), (1, goal), (1, path), (255, wall), (221, wall), (1, path)]
        elif y == 359:
            runs = [(1, start), (255, wall), (223, wall), (1, goal)]
        elif 160 <= y <= 200:
            runs = [(10, wall), (50, start), (250, path), (90, path), (70, goal), (10, wall)]
        else:
            runs = [(255, wall), (225, wall)]
        for n, c in runs:
            data += bytes([n, c])
        data += b"\x00\x00"  # end of line
    data += b"\x00\x01"  # end of picture
    return bmp(480, 360, 8, data, pal, compression=1)


def courses():
    w, h = 8, 6
    # 24 bits, bottom-up and top-down.
    def rgb_row(y):
        return b"".join(struct.pack("BBB", (x * 30) & 255, (y * 40) & 255, 200) for x in range(w))
    put(COURSE, "rgb24.bmp", bmp(w, h, 24, rows(h, rgb_row)))
    put(COURSE, "rgb24_topdown.bmp", bmp(w, -h, 24, rows(h, lambda y: rgb_row(h - 1 - y))))
    # 32 bits.
    put(COURSE, "rgb32.bmp", bmp(w, h, 32, rows(h, lambda y: b"".join(
        struct.pack("BBBB", x * 20, y * 20, 90, 0) for x in range(w)))))
    # 16 bits, 5-6-5 bit fields.
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    put(COURSE, "rgb565.bmp", bmp(w, h, 16, rows(h, lambda y: b"".join(
        struct.pack("<H", (x << 11) | (y << 5) | 3) for x in range(w))), compression=3, masks=masks))
    # 16 bits, 5-5-5 without bit fields.
    put(COURSE, "rgb555.bmp", bmp(w, h, 16, rows(h, lambda y: b"".join(
        struct.pack("<H", (x << 10) | (y << 5) | 7) for x in range(w)))))
    # 8, 4 and 1 bits with colour tables.
    put(COURSE, "pal8.bmp", bmp(w, h, 8, rows(h, lambda y: bytes((x + y) % 16 for x in range(w))),
                                palette(PAL16)))
    put(COURSE, "pal4.bmp", bmp(w, h, 4, rows(h, lambda y: bytes(
        ((2 * i + y) % 16) << 4 | ((2 * i + 1 + y) % 16) for i in range(w // 2))), palette(PAL16)))
    put(COURSE, "mono.bmp", bmp(w, h, 1, rows(h, lambda y: bytes([0b10110010 ^ y])),
                                palette([(0, 0, 0), (255, 255, 255)])))
    # OS/2 1.x header (12 bytes, 3-byte colour table entries).
    put(COURSE, "os2_pal8.bmp", bmp(4, 2, 8, rows(2, lambda y: bytes([0, 1, 2, y])),
                                    b"".join(struct.pack("BBB", b, g, r) for r, g, b in PAL16[:4]),
                                    info=12))
    # RLE8: runs, an absolute run, a delta and end of picture.
    rle8 = bytes([3, 1,            # a run of three pixels of colour 1
                  0, 3, 4, 5, 6, 0,  # three pixels as they stand, padded to a word
                  2, 7, 0, 0,        # a run of two, end of line
                  0, 2, 2, 1,        # delta: two right, one up
                  8, 9, 0, 0,        # a run that reaches the end of the row
                  0, 1])             # end of picture
    put(COURSE, "rle8.bmp", bmp(w, h, 8, rle8, palette(PAL16), compression=1))
    # RLE4: runs of alternating nibbles, an absolute run, end of picture.
    rle4 = bytes([4, 0x12, 0, 4, 0x34, 0x56, 0, 0, 8, 0xAB, 0, 0, 0, 1])
    put(COURSE, "rle4.bmp", bmp(w, h, 4, rle4, palette(PAL16), compression=2))
    put(COURSE, "course_rle8.bmp", rle8_course())


# ---------------------------------------------------------------- best-run files

NO_MOMENT = 0xFFFFFFFF


def best_run(key, points, yellow, green, go, end, how=1, end_at=None, date=1_700_000_000_123,
             hundredths=None, reserved=0, crc=True):
    """A best-run file as the README lays it out; hundredths defaults to the
    time from "Go!" (or from the press) to the end."""
    import zlib
    key_bytes = key.encode("utf-8")
    start = 0 if go == NO_MOMENT else go
    if hundredths is None:
        hundredths = (end - start) // 10
    end_x, end_y = end_at or points[-1][1:]
    body = struct.pack("<4sHH32sIqIIIIBBhhI", b"ZVXR", 1, len(key_bytes), bytes(range(32)), hundredths, date,
                       yellow, green, go, end, how, reserved, end_x, end_y, len(points))
    body += key_bytes + b"".join(struct.pack("<Ihh", ms, x, y) for ms, x, y in points)
    return body + struct.pack("<I", zlib.crc32(body) if crc else 0)


def leb128(value):
    out = bytearray()
    while value >= 0x80:
        out.append(value & 0x7F | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def zigzag(step):
    return step * 2 if step >= 0 else -step * 2 - 1


def world_run(key, points, yellow, green, go, end, routine, events, version=4, time_of_day=45_296_000):
    """A best run with its world (version 4 with the time of day at the press;
    3 with each hazard tick's seed instead; 2 with the points as in version 1):
    the hazards' state all zero (160 bytes), no shown difference, and the
    events as (kind, ms, points before, seed or None; version 4 keeps no
    seed)."""
    import zlib
    key_bytes = key.encode("utf-8")
    end_x, end_y = points[-1][1:]
    body = struct.pack("<4sHH32sIqIIIIBBhhI", b"ZVXR", version, len(key_bytes), bytes(range(32)),
                       (end - go) // 10, 1_700_000_000_123, yellow, green, go, end, 1, 0, end_x, end_y,
                       len(points))
    body += key_bytes
    if version >= 3:
        packed, before = b"", (0, 0, 0)
        for point in points:
            packed += leb128(point[0] - before[0]) + leb128(zigzag(point[1] - before[1])) \
                + leb128(zigzag(point[2] - before[2]))
            before = point
        body += struct.pack("<I", len(packed)) + packed
    else:
        body += b"".join(struct.pack("<Ihh", ms, x, y) for ms, x, y in points)
    world = struct.pack("<BhhBH", 0, 0, 0, routine, 160) + bytes(160)
    if version >= 4:
        world += struct.pack("<I", time_of_day)
    world += struct.pack("<HHII", 0, 0, 0, len(events))
    ms_before, points_before = 0, 0
    for kind, ms, count, seed in events:
        world += bytes([kind]) + leb128(ms - ms_before) + leb128(count - points_before)
        if seed is not None and version < 4:
            world += struct.pack("<I", seed)
        ms_before, points_before = ms, count
    body += struct.pack("<I", len(world)) + world
    return body + struct.pack("<I", zlib.crc32(body))


def best_runs():
    track = [(0, 30, 180), (1200, 31, 181), (3050, 60, 180), (9000, 300, 175), (15340, 430, 180)]
    put(BESTRUN, "clear.vxr", best_run("ステージ1", track, 1000, 2000, 3000, 15340))
    put(BESTRUN, "custom_path.vxr", best_run("/home/player/コース 1.bmp", track, 1000, 2000, 3000, 15340))
    # A course whose start touches its goal: cleared during the countdown.
    put(BESTRUN, "countdown_clear.vxr",
        best_run("旧ステージ1", [(0, 20, 20), (800, 21, 20)], NO_MOMENT, NO_MOMENT, NO_MOMENT, 800))
    # A long run: a point every 10 ms for 20 s, along the window's edges.
    long_track = [(i * 10, (i * 7) % 618, (i * 3) % 360) for i in range(2000)]
    put(BESTRUN, "long.vxr", best_run("ファイナルステージ", long_track, 1000, 2000, 3000, 19990))
    # Near misses: a failure, the reserved byte, an old date, a wrong checksum.
    put(BESTRUN, "failure.vxr", best_run("ステージ2", track, 1000, 2000, 3000, 15340, how=2))
    put(BESTRUN, "reserved.vxr", best_run("ステージ2", track, 1000, 2000, 3000, 15340, reserved=1))
    put(BESTRUN, "date_1999.vxr", best_run("ステージ2", track, 1000, 2000, 3000, 15340, date=915_148_800_000))
    put(BESTRUN, "bad_crc.vxr", best_run("ステージ2", track, 1000, 2000, 3000, 15340, crc=False))
    # With the world: "Go!" and clock ticks on a still course; a cannon stage's
    # hazard ticks (version 4: seeds from the time of day at the press; version
    # 3: each with its seed); the first of them as versions 3 and 2 write it.
    still = [(0, "Go", 3000, 2), (1, "tick", 3050, 3), (1, "tick", 9000, 4)]
    for version, name in ((4, "world.vxr"), (3, "world_v3.vxr"), (2, "world_v2.vxr")):
        put(BESTRUN, name, world_run("ステージ2", track, 1000, 2000, 3000, 15340, 0,
                                     [(kind, ms, count, None) for kind, _, ms, count in still], version=version))
    cannon = [(2, 1500, 2, 0x12345678), (0, 3000, 2, None), (2, 3050, 3, 0x9ABCDEF0), (1, 3060, 3, None)]
    put(BESTRUN, "world_cannon.vxr", world_run("ファイナルステージ", track, 1000, 2000, 3000, 15340, 6, cannon))
    put(BESTRUN, "world_cannon_v3.vxr",
        world_run("ファイナルステージ", track, 1000, 2000, 3000, 15340, 6, cannon, version=3))


if __name__ == "__main__":
    profiles()
    courses()
    best_runs()
