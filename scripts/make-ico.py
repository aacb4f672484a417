#!/usr/bin/env python3
"""Writes a Windows icon with 16 and 32 pixel images of 256 colours.

    make-ico.py OUT.ico [PNG ...]

With PNG files (8-bit grey, RGB, RGBA or palette, not interlaced) the image
of each size is made from the PNG of that size if there is one, else from
the largest PNG scaled down. Without PNGs it draws Ostrel's two arrows.
Pixels less than half opaque become transparent through the icon's mask.
Needs nothing beyond Python's standard library.
"""
import struct
import sys
import zlib

SIZES = (16, 32)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    pos, idat, palette, trns = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace:
        raise SystemExit(f"{path}: only 8-bit, non-interlaced PNGs are read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        previous = line
    pixels = []
    for line in rows:
        for x in range(width):
            v = line[x * channels:(x + 1) * channels]
            if ctype == 0:
                pixels.append((v[0], v[0], v[0], 255))
            elif ctype == 2:
                pixels.append((v[0], v[1], v[2], 255))
            elif ctype == 3:
                alpha = trns[v[0]] if trns is not None and v[0] < len(trns) else 255
                pixels.append(palette[v[0]] + (alpha,))
            elif ctype == 4:
                pixels.append((v[0], v[0], v[0], v[1]))
            else:
                pixels.append(tuple(v))
    return width, height, pixels


def scale(width, height, pixels, size):
    """Area average with premultiplied alpha, so edges do not darken."""
    out = []
    for y in range(size):
        y0, y1 = y * height / size, (y + 1) * height / size
        for x in range(size):
            x0, x1 = x * width / size, (x + 1) * width / size
            acc, total = [0.0] * 4, 0.0
            for sy in range(int(y0), min(height, int(y1 + 0.999999))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(width, int(x1 + 0.999999))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    r, g, b, a = pixels[sy * width + sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
                    total += w
            alpha = acc[3] / total
            if acc[3] > 0:
                out.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
            else:
                out.append((0, 0, 0, 0))
    return out


def draw(size):
    """Two arrows, download green pointing down, upload orange pointing up,
    on a rounded dark blue tile; drawn 4x larger and scaled down."""
    big = size * 4
    pixels = []
    radius = big * 0.2
    for y in range(big):
        for x in range(big):
            fx, fy = (x + 0.5) / big, (y + 0.5) / big
            # rounded square tile
            dx = max(radius - (x + 0.5), 0, (x + 0.5) - (big - radius))
            dy = max(radius - (y + 0.5), 0, (y + 0.5) - (big - radius))
            if dx * dx + dy * dy > radius * radius:
                pixels.append((0, 0, 0, 0))
                continue
            colour = (24, 52, 96, 255)
            # left arrow: down (in), right arrow: up (out)
            for cx, up, arrow in ((0.32, False, (70, 200, 90, 255)),
                                  (0.68, True, (245, 150, 40, 255))):
                t = (1.0 - fy) if up else fy  # 0 at the tail, 1 at the tip
                if abs(fx - cx) <= 0.07 and 0.14 <= t <= 0.6:
                    colour = arrow
                elif 0.55 <= t <= 0.88 and abs(fx - cx) <= 0.2 * (0.88 - t) / 0.33:
                    colour = arrow
            pixels.append(colour)
    return scale(big, big, pixels, size)


def quantise(pixels, limit=255):
    """Median cut over the opaque colours; index 0 stays black for the
    transparent pixels."""
    opaque = [p[:3] for p in pixels if p[3] >= 128]
    unique = sorted(set(opaque))
    if len(unique) <= limit:
        palette = unique
    else:
        boxes = [unique]
        while len(boxes) < limit:
            boxes.sort(key=len)
            box = boxes.pop()
            if len(box) < 2:
                boxes.append(box)
                break
            spans = [max(c[i] for c in box) - min(c[i] for c in box) for i in range(3)]
            axis = spans.index(max(spans))
            box.sort(key=lambda c: c[axis])
            half = len(box) // 2
            boxes += [box[:half], box[half:]]
        palette = [tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3))
                   for box in boxes if box]
    palette = [(0, 0, 0)] + palette
    cache = {}

    def nearest(colour):
        if colour not in cache:
            cache[colour] = min(range(1, len(palette)),
                                key=lambda i: sum((a - b) ** 2
                                                  for a, b in zip(palette[i], colour)))
        return cache[colour]

    indices = [nearest(p[:3]) if p[3] >= 128 else 0 for p in pixels]
    return palette + [(0, 0, 0)] * (256 - len(palette)), indices


def icon_image(size, pixels):
    palette, indices = quantise(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    xor_stride = (size + 3) & ~3
    and_stride = ((size + 31) // 32) * 4
    xor, mask = b"", b""
    for y in reversed(range(size)):  # bottom-up
        row = indices[y * size:(y + 1) * size]
        xor += bytes(row) + b"\0" * (xor_stride - size)
        bits = bytearray(and_stride)
        for x in range(size):
            if pixels[y * size + x][3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colours + xor + mask


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sources = [read_png(p) for p in sys.argv[2:]]
    images = []
    for size in SIZES:
        exact = [s for s in sources if s[0] == size and s[1] == size]
        if exact:
            pixels = exact[0][2]
        elif sources:
            w, h, px = max(sources, key=lambda s: s[0] * s[1])
            pixels = scale(w, h, px, size)
        else:
            pixels = draw(size)
        images.append((size, icon_image(size, pixels)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
    out += b"".join(image for _, image in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
