"""Writers of the WAV and PNG files that players may put on the card, good and bad."""

import random
import struct
import zlib


def wav(channels=1, rate=44100, bits=16, frames=100, data=None, data_len=None, tag=1):
    """A RIFF WAVE file: a 16-byte fmt chunk and a data chunk. `data_len` overrides the length
    that the data chunk declares (to make it longer than the file)."""
    width = max(1, bits // 8)
    if data is None:
        data = bytes((i * 37) & 0xFF for i in range(frames * max(channels, 1) * width))
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * width, channels * width,
                      bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data) if data_len is None else data_len) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def _chunk(kind, payload):
    return (struct.pack(">I", len(payload)) + kind + payload +
            struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF))


def png(width, height, pixel, mode="rgb"):
    """A PNG of `pixel(x, y)` -> (r, g, b[, a]). Modes: "rgb" (8-bit truecolour), "rgba"
    (8-bit truecolour with alpha) and "palette" (8-bit palette built from the pixels)."""
    rows = []
    palette = {}
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            p = pixel(x, y)
            if mode == "palette":
                row.append(palette.setdefault(p[:3], len(palette)))
            elif mode == "rgba":
                row += bytes(p[:3]) + bytes([p[3] if len(p) > 3 else 255])
            else:
                row += bytes(p[:3])
        rows.append(bytes(row))
    colour_type = {"rgb": 2, "rgba": 6, "palette": 3}[mode]
    if len(palette) > 256:
        raise ValueError("more than 256 colours for a palette image")
    out = b"\x89PNG\r\n\x1a\n"
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if mode == "palette":
        entries = sorted(palette.items(), key=lambda kv: kv[1])
        out += _chunk(b"PLTE", b"".join(bytes(c) for c, _ in entries))
    out += _chunk(b"IDAT", zlib.compress(b"".join(rows)))
    out += _chunk(b"IEND", b"")
    return out


def corrupt_chunk(data, kind=b"IDAT"):
    """The PNG with one byte inside the first `kind` chunk's data flipped (its CRC then fails)."""
    at = data.index(kind) + 4 + 2
    return data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]


def png_header(width, height):
    """The start of a PNG that declares `width` x `height`: the signature and the header chunk,
    then an empty image data chunk and the end (such a file is refused before it is decoded)."""
    return (b"\x89PNG\r\n\x1a\n" +
            _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)) +
            _chunk(b"IDAT", zlib.compress(b"")) + _chunk(b"IEND", b""))


# Other image formats that SDL_image would decode had the file not been refused first: a GIF of
# 65 535 x 65 535 in 35 bytes, the start of an XPM and the start of a JPEG.
GIF_BOMB = (b"GIF89a\xff\xff\xff\xff\x00\x00\x00" + b",\x00\x00\x00\x00\xff\xff\xff\xff\x00" +
            b"\x02\x02\x44\x01\x00;" + b"\x00" * 7)
XPM_START = b'/* XPM */\nstatic char *x[] = {\n"8 8 2 1",\n'
JPEG_START = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"


def patched(data, offset, value):
    """`data` with the little-endian integer `value` (of bytes(value)'s length) at `offset`."""
    return data[:offset] + value + data[offset + len(value):]


# WAV headers that SDL 1.2's reader mishandles: a fmt chunk of 14 bytes, ADPCM with block align 0
# (a division by zero in SDL's decoders), no data chunk, a file cut after the fmt header, and a
# data chunk declaring 0x7FFFFFFF bytes.
SHORT_FMT = patched(wav(), 16, struct.pack("<I", 14))
IMA_ADPCM_ALIGN_0 = patched(patched(wav(bits=4, tag=0x11), 32, struct.pack("<H", 0)), 16,
                            struct.pack("<I", 16))
MS_ADPCM_ALIGN_0 = patched(patched(wav(bits=4, tag=2), 32, struct.pack("<H", 0)), 16,
                           struct.pack("<I", 16))
NO_DATA = wav()[:36]
CUT_AFTER_FMT_HEADER = wav()[:24]
HUGE_DATA = wav(frames=100, data_len=0x7FFFFFFF)


def chunk_past_the_end(data):
    """The PNG with a text chunk declaring 2 GiB put after its header: libpng, fed by a reader
    that does not notice the end of the file, would read it for ever."""
    at = 8 + 12 + 13
    return data[:at] + struct.pack(">I", 0x7FFFFFF0) + b"tEXt" + b"x" * 16 + data[at:]


def without_last_chunk(data):
    """The PNG cut before its IEND chunk."""
    return data[:data.rindex(b"IEND") - 4]


def palette_after_data():
    """A palette PNG whose PLTE chunk comes after its image data (libpng refuses it)."""
    data = png(8, 8, lambda x, y: (x * 30, y * 30, 0), "palette")
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        chunks.append(data[pos:pos + 12 + length])
        pos += 12 + length
    ihdr, plte, idat, iend = chunks
    return data[:8] + ihdr + idat + plte + iend


def palette_beyond(width=320, height=240):
    """An 8-bit palette PNG whose palette holds 2 colours and whose pixels index 0 to 255."""
    rows = b"".join(bytes([0]) + bytes((x + y) & 0xFF for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" +
            _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)) +
            _chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255])) +
            _chunk(b"IDAT", zlib.compress(rows)) + _chunk(b"IEND", b""))


# Files whose cost to read is far beyond what the game loads from them, refused before they are
# read: big chunks, long sounds in few frames' worth of header, compressed bombs.

def riff(*chunks):
    """A RIFF WAVE file of the (id, payload) chunks in order."""
    body = b"WAVE" + b"".join(kind + struct.pack("<I", len(data)) + data for kind, data in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(tag=1, channels=1, rate=44100, bits=16, align=None, extension=None):
    """A fmt chunk: the 16 common bytes, then, when `extension` is given, its size and bytes."""
    if align is None:
        align = channels * max(1, bits // 8)
    out = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    if extension is not None:
        out += struct.pack("<H", len(extension)) + extension
    return (b"fmt ", out)


def ima_adpcm(channels=1, per_block=505, align=256, blocks=1):
    """IMA ADPCM: `blocks` blocks of `align` bytes of `per_block` samples (505 in 256 bytes)."""
    return riff(fmt(0x11, channels, 22050, 4, align, struct.pack("<H", per_block)),
                (b"data", bytes(align * blocks)))


# MS ADPCM's seven standard coefficient pairs.
MS_COEFFICIENTS = [(256, 0), (512, -256), (0, 0), (192, 64), (240, 0), (460, -208), (392, -232)]


def ms_adpcm(channels=1, per_block=500, align=256, blocks=1):
    """MS ADPCM: `blocks` blocks of `align` bytes of `per_block` samples (500 in 256 bytes)."""
    extension = struct.pack("<HH", per_block, 7) + b"".join(struct.pack("<hh", a, b)
                                                            for a, b in MS_COEFFICIENTS)
    block = bytes([0] * channels) + bytes(align - channels)  # predictor 0 for every channel
    return riff(fmt(2, channels, 22050, 4, align, extension), (b"data", block * blocks))


MIB = 1 << 20
PCM_FMT = fmt()
SOUND = (b"data", bytes(200))


def pcm_align_65535():
    """16-bit mono PCM declaring a block align of 65535 over 40 MiB: 20 M frames, 640 blocks."""
    return riff(fmt(align=65535), (b"data", bytes(40 * MIB)))


def big_chunk(kind, where):
    """A chunk `kind` of 40 MiB before the fmt chunk, between it and the data, or as the fmt."""
    big = (kind, bytes(40 * MIB))
    if where == "before":
        return riff(big, PCM_FMT, SOUND)
    if where == "between":
        return riff(PCM_FMT, big, SOUND)
    return riff((b"fmt ", PCM_FMT[1] + bytes(40 * MIB)), SOUND)


def many_chunks(count):
    """`count` LIST chunks of 4 bytes before the fmt chunk."""
    return riff(*([(b"LIST", b"INFO")] * count), PCM_FMT, SOUND)


def png_chunk(kind, payload):
    return _chunk(kind, payload)


def with_chunks(data, chunks):
    """The PNG with `chunks` put right after its header chunk."""
    at = 8 + 12 + 13
    return data[:at] + b"".join(chunks) + data[at:]


def text_bomb(kind, count, inflated=7900000):
    """`count` compressed text chunks (zTXt or compressed iTXt), each inflating to `inflated`
    spaces (libpng inflates each to 8 MB at most and keeps them all)."""
    packed = zlib.compress(b" " * inflated, 9)
    if kind == b"zTXt":
        payload = b"Comment\0\0" + packed
    else:
        payload = b"Comment\0\1\0\0\0" + packed
    return [png_chunk(kind, payload)] * count


def image_rows(data):
    """The unpacked rows of a PNG written by `png` (one zlib stream in its IDAT chunks)."""
    pos, packed = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        if data[pos + 4:pos + 8] == b"IDAT":
            packed += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return zlib.decompress(packed)


def with_image_data(data, packed):
    """The PNG with its image data chunks replaced by one holding `packed`."""
    pos, out = 8, data[:8]
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            if packed is not None:
                out += png_chunk(b"IDAT", packed)
                packed = None
        else:
            out += data[pos:pos + 12 + length]
        pos += 12 + length
    return out


def zeros_after_rows(data, zeros=1 << 30):
    """The PNG's rows followed, in the same compressed stream, by `zeros` zero bytes."""
    packer = zlib.compressobj(9)
    packed = packer.compress(image_rows(data)) + packer.flush(zlib.Z_FULL_FLUSH)
    # After a full flush the packer starts afresh: every block of zeros packs to the same bytes.
    block = bytes(16 * MIB)
    packed_block = packer.compress(block) + packer.flush(zlib.Z_FULL_FLUSH)
    packed += packed_block * (zeros // len(block))
    # The stream ends with the checksum of all it holds, not of what the packer saw.
    check = zlib.adler32(image_rows(data))
    for _ in range(zeros // len(block)):
        check = zlib.adler32(block, check)
    return with_image_data(data, packed + packer.flush()[:-4] + struct.pack(">I", check))


def empty_chunks(data, count, kind=b"IDAT"):
    """The PNG with `count` empty `kind` chunks before its image data."""
    at = data.index(b"IDAT") - 4
    return data[:at] + png_chunk(kind, b"") * count + data[at:]


def header_of_14_bytes(data):
    """The PNG with a header chunk of 14 bytes (libpng refuses it before any image data)."""
    return data[:8] + png_chunk(b"IHDR", data[16:29] + b"\0") + data[33:]


def fixed_literals(rows):
    """A zlib stream of `rows`, each a block of fixed Huffman codes holding literals only, as the
    simplest encoders write (deflate's fixed code: 8 bits for bytes below 144, 9 for the rest)."""
    bits, count = 0, 0

    def put(value, n, reverse=False):  # Huffman codes go most significant bit first
        nonlocal bits, count
        if reverse:
            value = int(format(value, "0%db" % n)[::-1], 2)
        bits |= value << count
        count += n

    for i, row in enumerate(rows):
        put(1 if i == len(rows) - 1 else 0, 1)
        put(1, 2)  # fixed codes
        for b in row:
            put(0x30 + b, 8, True) if b < 144 else put(0x190 + b - 144, 9, True)
        put(0, 7, True)  # the end of the block
    data = bits.to_bytes((count + 7) // 8, "little")
    return b"\x78\x01" + data + struct.pack(">I", zlib.adler32(b"".join(rows)))


# How encoders write image data, each at its most costly: a flush after every row (sync or full,
# as libpng's png_set_flush(p, 1) does), fixed Huffman codes only, stored blocks only.
ENCODINGS = ("sync flush per row", "full flush per row", "fixed codes only", "stored blocks only")


def encoded_noise(encoding, width=320, height=240, low=0):
    """An RGB PNG of seeded noise (bytes from `low` to 255: from 144 on, each byte takes 9 bits in
    fixed codes) whose rows are packed as `encoding` (one of ENCODINGS) packs them."""
    rng = random.Random(32)
    rows = [b"\0" + bytes(rng.randint(low, 255) for _ in range(width * 3)) for _ in range(height)]
    if encoding == "fixed codes only":
        packed = fixed_literals(rows)
    else:
        packer = zlib.compressobj(0 if encoding == "stored blocks only" else 9)
        flush = {"sync flush per row": zlib.Z_SYNC_FLUSH, "full flush per row": zlib.Z_FULL_FLUSH,
                 "stored blocks only": zlib.Z_SYNC_FLUSH}[encoding]
        packed = b""
        for row in rows:
            packed += packer.compress(row) + packer.flush(flush)
        packed += packer.flush()
    return (b"\x89PNG\r\n\x1a\n" +
            _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            b"".join(_chunk(b"IDAT", packed[i:i + 8192]) for i in range(0, len(packed), 8192)) +
            _chunk(b"IEND", b""))
