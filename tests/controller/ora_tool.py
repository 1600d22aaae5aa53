#!/usr/bin/env python3
"""An independent look at layered exchange files, for the C++ tests.

  ora_tool.py check FILE          prints "ok", or one line per problem found
  ora_tool.py merged FILE OUT     copies mergedimage.png out of FILE
  ora_tool.py fixtures GOOD DIR   writes damaged variants of GOOD into DIR
  ora_tool.py seeds DIR           a small good file and its variants, for the fuzzer
"""
import io
import os
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile
import zlib


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def check(path):
    problems = []
    with open(path, "rb") as f:
        raw = f.read()
    # The mimetype comes first and stored, right after its local header, so
    # that a look at byte 30 onwards tells what the file is.
    if raw[:4] != b"PK\x03\x04" or raw[30:38] != b"mimetype" or raw[38:54] != b"image/openraster":
        problems.append("mimetype is not the first entry stored at the start")
    z = zipfile.ZipFile(path)
    if z.testzip() is not None:
        problems.append("bad CRC in " + z.testzip())
    infos = z.infolist()
    names = [i.filename for i in infos]
    if names[:2] != ["mimetype", "stack.xml"]:
        problems.append("entry order starts %r" % names[:2])
    if infos[0].compress_type != zipfile.ZIP_STORED or infos[0].extra:
        problems.append("mimetype is compressed or has extra fields")
    if z.read("mimetype") != b"image/openraster":
        problems.append("mimetype reads %r" % z.read("mimetype"))
    root = ET.fromstring(z.read("stack.xml"))
    w, h = int(root.get("w")), int(root.get("h"))
    layers = root.findall("./stack/layer")
    srcs = [l.get("src") for l in layers]
    expected = ["mimetype", "stack.xml"] + sorted(srcs, key=lambda s: int(s[len("data/layer"):-4])) + [
        "Thumbnails/thumbnail.png", "mergedimage.png"]
    if names != expected:
        problems.append("entries %r, expected %r" % (names, expected))
    for l in layers:
        for attr in ("src", "name", "visibility", "opacity", "composite-op"):
            if l.get(attr) is None:
                problems.append("layer %s lacks %s" % (l.get("src"), attr))
        if l.get("visibility") not in ("visible", "hidden"):
            problems.append("layer %s visibility %r" % (l.get("src"), l.get("visibility")))
        if not 0.0 <= float(l.get("opacity")) <= 1.0:
            problems.append("layer %s opacity %s" % (l.get("src"), l.get("opacity")))
        if l.get("src") in names and png_size(z.read(l.get("src"))) != (w, h):
            problems.append("layer %s is %r, not %r" % (l.get("src"), png_size(z.read(l.get("src"))), (w, h)))
    if png_size(z.read("mergedimage.png")) != (w, h):
        problems.append("mergedimage is %r" % (png_size(z.read("mergedimage.png")),))
    tw, th = png_size(z.read("Thumbnails/thumbnail.png"))
    if tw > 256 or th > 256 or (max(w, h) <= 256 and (tw, th) != (w, h)):
        problems.append("thumbnail is %dx%d" % (tw, th))
    print("ok" if not problems else "\n".join(problems))


def png(w, h, seed):
    rows = b"".join(b"\0" + bytes((x * 37 + y * 11 + seed) & 255 for x in range(w * 4)) for y in range(h))
    body = png_header(w, h)
    data = b"IDAT" + zlib.compress(rows)
    body += struct.pack(">I", len(data) - 4) + data + struct.pack(">I", zlib.crc32(data))
    return body + struct.pack(">I", 0) + b"IEND" + struct.pack(">I", zlib.crc32(b"IEND"))


def seeds(out):
    os.makedirs(out, exist_ok=True)
    good = os.path.join(out, "good.ora")
    layers = ["data/layer0.png", "data/layer1.png"]
    make(good, [("mimetype", b"image/openraster", False), ("stack.xml", stack(8, 6, layers[::-1]), True)] +
         [(l, png(8, 6, k), False) for k, l in enumerate(layers)] +
         [("Thumbnails/thumbnail.png", png(8, 6, 9), False), ("mergedimage.png", png(8, 6, 7), False)])
    fixtures(good, out)
    for big in ("bomb_stated.ora", "bomb_lying.ora", "too_many_layers.ora"):
        os.remove(os.path.join(out, big))


def png_header(w, h):
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    chunk = b"IHDR" + ihdr
    return b"\x89PNG\r\n\x1a\n" + struct.pack(">I", len(ihdr)) + chunk + struct.pack(">I", zlib.crc32(chunk))


def stack(w, h, srcs):
    layers = "".join('<layer src="%s" name="l" visibility="visible" opacity="1" composite-op="svg:src-over"/>' % s
                     for s in srcs)
    return ('<?xml version="1.0"?><image version="0.0.5" w="%d" h="%d"><stack>%s</stack></image>' %
            (w, h, layers)).encode()


def make(path, entries, mime_first=True):
    """entries: (name, bytes, compress) in order; the mimetype is not added."""
    with zipfile.ZipFile(path, "w") as z:
        for name, data, deflate in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED
            z.writestr(info, data)


def fixtures(good, out):
    import warnings
    warnings.simplefilter("ignore")  # duplicate names are the point of one fixture
    with open(good, "rb") as f:
        raw = f.read()
    zg = zipfile.ZipFile(good)
    layer = zg.read("data/layer0.png")
    w, h = png_size(layer)
    mime = ("mimetype", b"image/openraster", False)
    st = ("stack.xml", stack(w, h, ["data/layer0.png"]), True)
    lay = ("data/layer0.png", layer, False)

    def put(name, data):
        with open(os.path.join(out, name + ".ora"), "wb") as f:
            f.write(data)

    put("not_a_zip", b"PK\x03\x04 this is not an archive at all " * 8)
    put("truncated", raw[: len(raw) // 2])
    put("empty", b"")
    # The central directory intact but a layer's bytes scrambled.
    at = raw.find(layer)
    put("corrupt_layer", raw[:at + 40] + bytes(b ^ 0x5A for b in raw[at + 40:at + 200]) + raw[at + 200:])
    make(os.path.join(out, "no_mimetype.ora"), [st, lay])
    make(os.path.join(out, "mimetype_not_first.ora"), [st, mime, lay])
    make(os.path.join(out, "mimetype_compressed.ora"), [("mimetype", b"image/openraster", True), st, lay])
    make(os.path.join(out, "mimetype_wrong.ora"), [("mimetype", b"image/png", False), st, lay])
    make(os.path.join(out, "mimetype_twice.ora"), [mime, st, lay, mime])
    make(os.path.join(out, "no_stack.ora"), [mime, lay])
    make(os.path.join(out, "stack_not_xml.ora"), [mime, ("stack.xml", b"<image w='4' h='4'><stack><layer", True), lay])
    make(os.path.join(out, "stack_no_image.ora"), [mime, ("stack.xml", b"<picture/>", True), lay])
    make(os.path.join(out, "stack_bad_size.ora"), [mime, ("stack.xml", stack(0, -3, ["data/layer0.png"]), True), lay])
    make(os.path.join(out, "stack_huge_size.ora"),
         [mime, ("stack.xml", stack(100000, 4, ["data/layer0.png"]), True), lay])
    make(os.path.join(out, "stack_dangling.ora"), [mime, ("stack.xml", stack(w, h, ["data/gone.png"]), True), lay])
    make(os.path.join(out, "stack_no_layers.ora"), [mime, ("stack.xml", stack(w, h, []), True)])
    make(os.path.join(out, "dotdot.ora"), [mime, ("stack.xml", stack(w, h, ["../layer0.png"]), True),
                                           ("../layer0.png", layer, False)])
    make(os.path.join(out, "dotdot_inside.ora"), [mime, st, lay, ("data/../../evil.txt", b"x", False)])
    make(os.path.join(out, "absolute.ora"), [mime, ("stack.xml", stack(w, h, ["/tmp/layer0.png"]), True),
                                             ("/tmp/layer0.png", layer, False)])
    make(os.path.join(out, "layer_not_png.ora"), [mime, st, ("data/layer0.png", b"GIF89a" + b"\0" * 40, False)])
    make(os.path.join(out, "layer_absurd_size.ora"),
         [mime, st, ("data/layer0.png", png_header(1000000, 1000000) + b"\0" * 16, False)])
    make(os.path.join(out, "layer_large_header.ora"),
         [mime, st, ("data/layer0.png", png_header(16384, 16384) + b"\0" * 16, False)])
    # Many layers of the largest side allowed: together past the memory budget.
    many = ["data/layer%d.png" % k for k in range(5)]
    make(os.path.join(out, "layers_past_budget.ora"),
         [mime, ("stack.xml", stack(16384, 16384, many), True)] +
         [(m, png_header(16384, 16384) + b"\0" * 16, False) for m in many])
    # More layers than a picture holds (16384).
    make(os.path.join(out, "too_many_layers.ora"),
         [mime, ("stack.xml", stack(w, h, ["data/layer0.png"] * 16385), True), lay])
    # A layer that inflates far past any PNG of the picture's size.
    bomb = png_header(w, h) + b"\0" * (64 << 20)
    make(os.path.join(out, "bomb_stated.ora"), [mime, st, ("data/layer0.png", bomb, True)])
    # The same, its sizes rewritten to claim a few bytes: only inflating shows it.
    with open(os.path.join(out, "bomb_stated.ora"), "rb") as f:
        b = bytearray(f.read())
    small = struct.pack("<I", len(layer))
    real = struct.pack("<I", len(bomb))
    k = b.find(real)
    while k >= 0:
        b[k:k + 4] = small
        k = b.find(real, k + 4)
    put("bomb_lying", bytes(b))
    print("ok")


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2])
    elif sys.argv[1] == "merged":
        with open(sys.argv[3], "wb") as f:
            f.write(zipfile.ZipFile(sys.argv[2]).read("mergedimage.png"))
    elif sys.argv[1] == "fixtures":
        fixtures(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "seeds":
        seeds(sys.argv[2])
