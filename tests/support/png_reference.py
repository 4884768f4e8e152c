# Pillow's decoding of PNG files as the library's readers are to deliver them,
# without gamma: writes OUT/NAME.rgba (16-bit samples cut to their high byte,
# tRNS as alpha 0) and OUT/NAME.rgb (that RGBA composited over the file's bKGD
# colour, or black) for each file given.
# Usage: png_reference.py OUT FILE...
import sys, struct, numpy as np
from PIL import Image
out = sys.argv[1]
def rgba_of(path, depth, ctype):
    im = Image.open(path); im.load()
    t = im.info.get('transparency')
    if im.mode in ('I', 'I;16', 'I;16B'):
        raw = np.array(im).astype(np.uint32)
        g = (raw >> 8).astype(np.uint8)
        a = np.full(g.shape, 255, np.uint8)
        if t is not None:
            a[raw == t] = 0
        return np.dstack([g, g, g, a])
    rgba = np.array(im.convert('RGBA'))
    # Pillow compares a sub-byte grey tRNS value with the scaled samples.
    if ctype == 0 and depth < 8 and t is not None:
        g = np.array(im.convert('L'))
        rgba[..., 3] = np.where(g == t * (255 // ((1 << depth) - 1)), 0, 255)
    return rgba
def background(data, depth, ctype):
    bg, plte, pos = np.zeros(3, np.int64), None, 8
    while pos + 8 <= len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'PLTE':
            plte = body
        if kind == b'bKGD':
            if ctype == 3:
                bg = np.array(list(plte[3 * body[0]:3 * body[0] + 3]), np.int64)
            elif ctype in (0, 4):
                v = struct.unpack('>H', body[:2])[0]
                v = v >> 8 if depth == 16 else v * (255 // ((1 << depth) - 1))
                bg = np.array([v, v, v], np.int64)
            else:
                v = np.array(struct.unpack('>3H', body[:6]), np.int64)
                bg = v >> 8 if depth == 16 else v
        pos += 12 + n
    return bg
for path in sys.argv[2:]:
    name = path.rsplit('/', 1)[1]
    data = open(path, 'rb').read()
    depth, ctype = data[24], data[25]
    rgba = np.ascontiguousarray(rgba_of(path, depth, ctype))
    open(out + '/' + name + '.rgba', 'wb').write(rgba.tobytes())
    c = rgba.astype(np.int64)
    a = c[..., 3:4]
    rgb = (c[..., :3] * a + background(data, depth, ctype) * (255 - a) + 127) // 255
    open(out + '/' + name + '.rgb', 'wb').write(rgb.astype(np.uint8).tobytes())
