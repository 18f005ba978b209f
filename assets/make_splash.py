"""Draws the splash picture (1024 x 1024 RGBA PNG) and the application icon (256 x 256, the
same mark): a ring and a decaying wave in the accent gradient of the splash's progress bar.
Run once ("python3 make_splash.py" for both, "... icon" for the icon alone); the PNGs are
kept in the tree."""
import math, struct, sys, zlib

c0, c1 = (0x00, 0xc9, 0xa7), (0x7c, 0x3a, 0xed)

def draw(N, path):
    s = N / 1024.0  # every length below is given at the splash's 1024 px

    def wave(x):
        t = (x - 232 * s) / (560.0 * s)
        if t < 0 or t > 1:
            return None
        return 512 * s - 170 * s * math.sin(math.pi * t) * math.sin(2 * math.pi * 3 * t)

    # The wave sampled every half pixel; the stroke is the distance to the nearest sample.
    curve = [(232 * s + i / 2.0, wave(232 * s + i / 2.0)) for i in range(0, int(1120 * s) + 1)]

    rows = []
    for y in range(N):
        row = bytearray([0])
        for x in range(N):
            r = math.hypot(x + 0.5 - 512 * s, y + 0.5 - 512 * s)
            a = min(max(28 * s + 0.5 - abs(r - 392 * s), 0.0), 1.0)
            if 200 * s <= x < 830 * s and 300 * s <= y < 730 * s:
                i0 = int(2 * (x - 232 * s))
                near = curve[max(0, i0 - 50):max(0, i0 + 52)]
                dist = min((math.hypot(px - x - 0.5, py - y - 0.5) for px, py in near), default=99.0)
                a = max(a, min(max(20 * s + 0.5 - dist, 0.0), 1.0))
            t = (x + y) / (2.0 * N)
            col = [round(c0[i] + (c1[i] - c0[i]) * t) for i in range(3)]
            row += bytes(col + [round(255 * a)])
        rows.append(bytes(row))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)

if sys.argv[1:] != ["icon"]:
    draw(1024, "splash.png")
draw(256, "icon.png")
