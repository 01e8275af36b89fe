"""Reading pictures without outside libraries: PNG files (8-bit RGB, RGBA, grey and palette,
non-interlaced) and X window dumps made by xwd (24/32-bit TrueColor ZPixmap)."""

import struct
import zlib


class Image:
    def __init__(self, width, height, pixels, alpha=None):
        self.width = width
        self.height = height
        self.pixels = pixels  # list of (r, g, b) rows, row-major
        # each pixel's alpha, row-major (255 everywhere for a picture without an alpha channel)
        self.alpha = alpha if alpha is not None else [255] * len(pixels)

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def crop(self, x, y, w, h):
        rows = []
        for yy in range(y, y + h):
            rows.extend(self.pixels[yy * self.width + x: yy * self.width + x + w])
        return Image(w, h, rows)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG file")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace:
        raise ValueError("only 8-bit non-interlaced PNG files are read here")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    prev = bytearray(stride)
    pixels, alpha = [], []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 255
        prev = line
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if colour == 3:
                pixels.append(palette[px[0]])
            elif colour in (0, 4):
                pixels.append((px[0], px[0], px[0]))
            else:
                pixels.append(tuple(px[:3]))
            alpha.append(px[channels - 1] if colour in (4, 6) else 255)
    return Image(width, height, pixels, alpha)


class WindowDump:
    """A window dump made by xwd; pixels are decoded only when asked for."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, pixmap_format, bits_per_pixel = fields[0], fields[2], fields[11]
        if pixmap_format != 2 or bits_per_pixel != 32:
            raise ValueError("only 32-bit ZPixmap window dumps are read here")
        self.width, self.height = fields[4], fields[5]
        self.stride = fields[12]
        self.order = "<I" if fields[7] == 0 else ">I"
        self.shifts = [self._shift(m) for m in fields[14:17]]
        self.offset = header_size + fields[19] * 12
        self.data = data

    @staticmethod
    def _shift(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    def at(self, x, y):
        (v,) = struct.unpack_from(self.order, self.data, self.offset + y * self.stride + x * 4)
        return tuple((v >> s) & 255 for s in self.shifts)
