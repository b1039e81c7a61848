"""Pictures made and read with Pillow, for comparing the image layer against an independent reader.

  pictures.py make <folder>                 writes the decoding fixtures into the folder
  pictures.py raw <picture> <out>           Pillow's decoding (first frame) as "w h\\n" and RGBA bytes
  pictures.py lanczos <in.rgba> <w> <h> <out>  Pillow's LANCZOS resize of a raw RGBA picture
  pictures.py bbox <png>                    left top right bottom of the pixels that are not white
"""
import os
import sys

from PIL import Image


def gradient(w, h, alpha=None):
    im = Image.new("RGBA", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            a = 255 if alpha is None else alpha(x, y)
            px[x, y] = (x * 255 // max(1, w - 1), y * 255 // max(1, h - 1), (x * 7 + y * 13) % 256, a)
    return im


def make(folder):
    j = lambda name: os.path.join(folder, name)
    gradient(7, 5, lambda x, y: (x * 40 + y * 50) % 256).save(j("alpha.png"))
    gradient(7, 5).convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=16).save(j("palette.png"))
    smooth = Image.new("RGB", (32, 24))
    sp = smooth.load()
    for y in range(24):
        for x in range(32):
            sp[x, y] = (40 + x * 4, 60 + y * 5, 200 - x * 2 - y)
    smooth.save(j("photo.jpg"), quality=95, subsampling=0)
    f1 = gradient(6, 4).convert("RGB").convert("P", palette=Image.ADAPTIVE, colors=8)
    f2 = Image.new("RGB", (6, 4), (255, 0, 0)).convert("P", palette=Image.ADAPTIVE, colors=8)
    f1.save(j("anim.gif"), save_all=True, append_images=[f2], duration=100, loop=0)
    gradient(5, 3).convert("RGB").save(j("rgb24.bmp"))
    gradient(5, 3, lambda x, y: 255).save(j("rgba32.bmp"))
    gradient(9, 4).convert("RGB").save(j("plain.tif"))
    gradient(9, 4).convert("RGB").save(j("lzw.tif"), compression="tiff_lzw")
    # A dashboard capture of 2380 x 1000 pixels, the picture the scaling and the PDF pages start from.
    size = (2380, 1000)
    capture = Image.merge("RGB", (Image.linear_gradient("L").rotate(90).resize(size),
                                  Image.linear_gradient("L").resize(size), Image.new("L", size, 120)))
    capture.save(j("capture.jpg"), quality=90)
    capture.save(j("capture.tif"), compression="tiff_lzw")
    capture.save(j("capture.png"))


def write_raw(im, out):
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % im.size)
        f.write(im.tobytes())


def read_raw(path):
    with open(path, "rb") as f:
        data = f.read()
    head, rest = data.split(b"\n", 1)
    w, h = (int(v) for v in head.split())
    return Image.frombytes("RGBA", (w, h), rest)


def main(args):
    if args[0] == "make":
        make(args[1])
    elif args[0] == "raw":
        im = Image.open(args[1])
        im.seek(0)
        write_raw(im.convert("RGBA"), args[2])
    elif args[0] == "lanczos":
        write_raw(read_raw(args[1]).resize((int(args[2]), int(args[3])), Image.LANCZOS), args[4])
    elif args[0] == "bbox":
        im = Image.open(args[1]).convert("L")
        box = im.point(lambda v: 255 if v < 250 else 0).getbbox()
        print("none" if box is None else "%d %d %d %d" % box)
    else:
        sys.exit("unknown command " + args[0])


main(sys.argv[1:])
