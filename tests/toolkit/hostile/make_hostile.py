#!/usr/bin/python3
"""Writes the hostile-picture corpus of the image tests into this folder (the files are kept in the
repository; run again only to change the corpus). Each file is named for what is wrong with it; the
seed_* files are well-formed pictures the fuzz test mutates."""
import io
import os
import struct
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def put(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def gradient(w, h, mode="RGB"):
    img = Image.new(mode, (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            v = ((x * 37 + y * 11) % 256, (x * 5 + y * 60) % 256, (x * y * 3) % 256)
            px[x, y] = v if mode == "RGB" else v + ((x * 40) % 256,)
    return img


def saved(img, fmt, **kw):
    out = io.BytesIO()
    img.save(out, fmt, **kw)
    return out.getvalue()


def segments(jpeg):
    """The marker segments of a JPEG up to the start of scan: (offset, marker, length)."""
    at, out = 2, []
    while at + 4 <= len(jpeg):
        marker = jpeg[at + 1]
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        out.append((at, marker, length))
        if marker == 0xDA:
            break
        at += 2 + length
    return out


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, idat, colour=2, extra=b""):
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


# ---- JPEG ----
jpeg = saved(gradient(16, 16), "JPEG", quality=90)
put("seed_baseline.jpg", jpeg)
progressive = saved(gradient(24, 16), "JPEG", quality=80, progressive=True)
put("seed_progressive.jpg", progressive)
# The Huffman table whose sixteen counts add up past 256 (16 x 17 = 272 codes of one table).
at, marker, length = next(s for s in segments(jpeg) if s[1] == 0xC4)
counts = bytes([17] * 16)
values = bytes(range(256)) + bytes(range(16))
dht = b"\xFF\xC4" + struct.pack(">H", 2 + 1 + 16 + len(values)) + b"\x00" + counts + values
put("jpeg_huffman_counts_past_256.jpg", jpeg[:at] + dht + jpeg[at + 2 + length:])
sos_at, _, sos_length = segments(jpeg)[-1]
scan = sos_at + 2 + sos_length
put("jpeg_truncated_in_scan.jpg", jpeg[: scan + (len(jpeg) - scan) // 2])
put("jpeg_truncated_in_header.jpg", jpeg[:40])
at, marker, length = next(s for s in segments(jpeg) if s[1] in (0xC0, 0xC2))
sof = bytearray(jpeg)
sof[at + 5:at + 9] = struct.pack(">HH", 65000, 65000)
put("jpeg_declares_65000x65000.jpg", bytes(sof))
sof = bytearray(jpeg)
sof[at + 5:at + 9] = struct.pack(">HH", 0, 16)
put("jpeg_declares_no_rows.jpg", bytes(sof))
at, marker, length = next(s for s in segments(progressive) if s[1] in (0xC0, 0xC2))
bomb = bytearray(progressive)
bomb[at + 5:at + 9] = struct.pack(">HH", 60000, 60000)
put("jpeg_progressive_bomb.jpg", bytes(bomb))
# A segment whose length points past the end of the data.
put("jpeg_segment_past_the_end.jpg", jpeg[:20] + b"\xFF\xE1\xFF\xFF" + b"x" * 10)

# ---- PNG ----
put("seed_rgba.png", saved(gradient(9, 7, "RGBA"), "PNG"))
put("seed_palette.png", saved(gradient(9, 7).convert("P", palette=Image.ADAPTIVE, colors=16), "PNG"))
seed = saved(gradient(9, 7), "PNG")
put("png_truncated.png", seed[: len(seed) // 2])
put("png_declares_100000x100000.png", png(100000, 100000, zlib.compress(b"\0" * 1000)))
# A decompression bomb: 1 x 1 pixels whose data inflates to 64 MB of zeros.
put("png_inflates_to_64mb.png", png(1, 1, zlib.compress(b"\0" * (64 << 20), 9)))
# A 2000 x 2000 picture of a few kilobytes: its rows are missing.
put("png_rows_missing.png", png(2000, 2000, zlib.compress(b"\0" * 6001 * 4)))
# A compressed text chunk that inflates to 64 MB.
put("png_ztxt_bomb.png", png(1, 1, zlib.compress(b"\0\0\0\0"), extra=png_chunk(b"zTXt", b"k\0\0" + zlib.compress(b"a" * (64 << 20), 9))))
bad = bytearray(seed)
bad[29] ^= 0xFF  # inside IHDR: its checksum no longer holds
put("png_bad_header_checksum.png", bytes(bad))

# ---- GIF ----
gif = saved(gradient(8, 6).convert("P", palette=Image.ADAPTIVE, colors=8), "GIF")
put("seed.gif", gif)
put("gif_truncated.gif", gif[: len(gif) // 2])
put("gif_declares_65535x65535.gif", b"GIF89a" + struct.pack("<HH", 65535, 65535) + b"\x80\0\0" + b"\0" * 6 + b";")
# A frame far outside its screen, of 65535 x 65535 pixels.
put("gif_frame_outside_the_screen.gif",
    b"GIF89a" + struct.pack("<HH", 4, 4) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff" +
    b"," + struct.pack("<HHHH", 65000, 65000, 65535, 65535) + b"\0" + b"\x02\x02\x4c\x01\0;")
# LZW codes that refer past the table built so far: clear (4), the literal 1, then 7 (the next free
# code is 6), three bits each.
put("gif_codes_out_of_table.gif",
    b"GIF89a" + struct.pack("<HH", 4, 4) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff" +
    b"," + struct.pack("<HHHH", 0, 0, 4, 4) + b"\0" + b"\x02\x02\xcc\x01\0;")
# A first code that is no colour but a table entry.
put("gif_first_code_from_the_table.gif",
    b"GIF89a" + struct.pack("<HH", 4, 4) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff" +
    b"," + struct.pack("<HHHH", 0, 0, 4, 4) + b"\0" + b"\x02\x03\xff\xff\xff\0;")
put("gif_code_size_15.gif",
    b"GIF89a" + struct.pack("<HH", 4, 4) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff" +
    b"," + struct.pack("<HHHH", 0, 0, 4, 4) + b"\0" + b"\x0f\x02\x00\x00\0;")
put("gif_no_colour_table.gif",
    b"GIF89a" + struct.pack("<HH", 4, 4) + b"\0\0\0" + b"," + struct.pack("<HHHH", 0, 0, 4, 4) + b"\0" + b"\x02\x02\x4c\x01\0;")

# ---- BMP ----
bmp = saved(gradient(5, 3), "BMP")
put("seed_rgb24.bmp", bmp)
put("seed_palette8.bmp", saved(gradient(6, 4).convert("P", palette=Image.ADAPTIVE, colors=16), "BMP"))
put("bmp_truncated.bmp", bmp[: len(bmp) - 10])


def bmp_header(w, h, bpp, compression=0, used=0, offset=54):
    return (b"BM" + struct.pack("<IHHI", 0, 0, 0, offset) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, compression, 0, 0, 0, used, 0))


put("bmp_declares_100000x100000.bmp", bmp_header(100000, 100000, 24) + b"\0" * 64)
put("bmp_declares_min_height.bmp", bmp_header(4, -2147483648, 24) + b"\0" * 64)
put("bmp_negative_width.bmp", bmp_header(-4, 4, 24) + b"\0" * 64)
put("bmp_palette_of_a_billion.bmp", bmp_header(4, 4, 8, used=1_000_000_000) + b"\0" * 64)
put("bmp_pixels_past_the_end.bmp", bmp_header(64, 64, 32, offset=0xFFFFFF00) + b"\0" * 64)
put("bmp_bit_fields_of_24_bits.bmp", bmp_header(4, 4, 24, compression=3) + b"\0" * 200)
put("bmp_run_length.bmp", bmp_header(4, 4, 8, compression=1) + b"\0" * 1100)

# ---- TIFF ----
tif = saved(gradient(9, 4), "TIFF")
put("seed.tif", tif)
put("seed_lzw.tif", saved(gradient(9, 4), "TIFF", compression="tiff_lzw"))
put("tiff_truncated.tif", tif[: len(tif) // 3])


def tiff(w, h, strip_bytes, rows_per_strip):
    entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8 + 2 + 12 * 9 + 4), (277, 3, 1, 1), (278, 4, 1, rows_per_strip), (279, 4, 1, strip_bytes)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + b"\0" * 64


put("tiff_declares_100000x100000.tif", tiff(100000, 100000, 64, 100000))
put("tiff_strip_of_4gb.tif", tiff(4000, 4000, 0xFFFFFFF0, 4000))
