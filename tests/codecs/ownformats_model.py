"""An independent model of the library's own formats, written from their
layout alone with the Python standard library (and python3-cryptography for
Blowfish): the Sapphire II stream cipher and hash, ZRL and KVX readers and
writers. The C++ tests run it to prove that the files hold the format's bytes.

Command line: ownformats_model.py <command> <args...>, results as JSON.
"""
import json
import struct
import sys
import zlib


class Sapphire:
    def key(self, k):
        self.c = list(range(256))
        self.rsum = 0
        self.kp = 0
        for i in range(255, 0, -1):
            j = self._keyrand(i, k)
            self.c[i], self.c[j] = self.c[j], self.c[i]
        c = self.c
        self.rotor, self.ratchet, self.aval, self.lp, self.lc = c[1], c[3], c[5], c[7], c[self.rsum]
        return self

    def _keyrand(self, limit, k):
        mask = 1
        while mask < limit:
            mask = 2 * mask + 1
        tries = 0
        while True:
            self.rsum = (self.c[self.rsum] + k[self.kp]) & 255
            self.kp += 1
            if self.kp >= len(k):
                self.kp = 0
                self.rsum = (self.rsum + len(k)) & 255
            u = mask & self.rsum
            tries += 1
            if tries > 11:
                u %= limit
            if u <= limit:
                return u

    def hash_init(self):
        self.c = [255 - i for i in range(256)]
        self.rotor, self.ratchet, self.aval, self.lp, self.lc = 1, 3, 5, 7, 11
        return self

    def _k(self):
        c = self.c
        self.ratchet = (self.ratchet + c[self.rotor]) & 255
        self.rotor = (self.rotor + 1) & 255
        t = c[self.lc]
        c[self.lc] = c[self.ratchet]
        c[self.ratchet] = c[self.lp]
        c[self.lp] = c[self.rotor]
        c[self.rotor] = t
        self.aval = (self.aval + c[t]) & 255
        return c[(c[self.ratchet] + c[self.rotor]) & 255] ^ c[c[(c[self.lp] + c[self.lc] + c[self.aval]) & 255]]

    def enc(self, data):
        out = bytearray()
        for b in data:
            x = b ^ self._k()
            self.lp, self.lc = b, x
            out.append(x)
        return bytes(out)

    def dec(self, data):
        out = bytearray()
        for x in data:
            b = x ^ self._k()
            self.lp, self.lc = b, x
            out.append(b)
        return bytes(out)


def sapphire_hash(data, n):
    s = Sapphire().hash_init()
    s.enc(data)
    s.enc(bytes(range(255, -1, -1)))
    return s.enc(bytes(n))


# ---- ZRL ----

def _paeth(a, u, c):
    pa, pb, pc = abs(u - c), abs(a - c), abs(a + u - 2 * c)
    if pa <= pb and pa <= pc:
        return a
    return u if pb <= pc else c


def zrl_filter(rows, b, flags):
    rows = [bytearray(r) for r in rows]
    if flags & 1:
        rows = [bytearray(r[:b]) + bytearray((r[k] - r[k - b]) & 255 for k in range(b, len(r))) for r in rows]
    if flags & 2:
        rows = [rows[0]] + [bytearray((rows[y][k] - rows[y - 1][k]) & 255 for k in range(len(rows[y])))
                            for y in range(1, len(rows))]
    if flags & 4:
        new = [rows[0]]
        for y in range(1, len(rows)):
            r, u = rows[y], rows[y - 1]
            new.append(bytearray(r[:b]) + bytearray((r[k] - _paeth(r[k - b], u[k], u[k - b])) & 255
                                                    for k in range(b, len(r))))
        rows = new
    return rows


def zrl_unfilter(rows, b, flags):
    rows = [bytearray(r) for r in rows]
    if flags & 4:
        for y in range(1, len(rows)):
            for k in range(b, len(rows[y])):
                rows[y][k] = (rows[y][k] + _paeth(rows[y][k - b], rows[y - 1][k], rows[y - 1][k - b])) & 255
    if flags & 2:
        for y in range(1, len(rows)):
            for k in range(len(rows[y])):
                rows[y][k] = (rows[y][k] + rows[y - 1][k]) & 255
    if flags & 1:
        for r in rows:
            for k in range(b, len(r)):
                r[k] = (r[k] + r[k - b]) & 255
    return rows


def zrl_write(width, height, bpp, pixels, password=b'', rows_per_block=1, flags=0, palette=b'', tags=()):
    key = sapphire_hash(password, 32) if password else None

    def chunk(ctype, payload):
        head = struct.pack('<BHI', 0x5A, ctype, len(payload))
        if key:
            head, payload = Sapphire().key(key).enc(head), Sapphire().key(key).enc(payload)
        return head + payload

    out = bytearray(b'ZRL\x01' if key else b'ZRLU')
    out += chunk(100, struct.pack('<H', 1))
    out += chunk(101, struct.pack('<HHHH', width, height, bpp, len(palette) // 4))
    out += chunk(104, palette if bpp == 1 else b'')
    out += chunk(102, struct.pack('<H', len(tags)))
    for t in tags:
        out += chunk(105, t)
    out += chunk(103, b'\0')
    stream = Sapphire().key(key) if key else None
    rb = width * bpp
    rows = [pixels[y * rb:(y + 1) * rb] for y in range(height)]
    for start in range(0, height, rows_per_block):
        block = rows[start:start + rows_per_block]
        data = zlib.compress(b''.join(zrl_filter(block, bpp, flags)), 9)
        out += chunk(106, struct.pack('<IHH', len(data), len(block), flags))
        out += stream.enc(data) if stream else data
    return bytes(out)


def zrl_read(data, password=b''):
    ciphered = data[:4] == b'ZRL\x01'
    assert ciphered or data[:4] == b'ZRLU', 'magic'
    key = sapphire_hash(password, 32) if ciphered and password else None
    pos = 4

    def chunk():
        nonlocal pos
        head = data[pos:pos + 7]
        if key:
            head = Sapphire().key(key).dec(head)
        _, ctype, n = struct.unpack('<BHI', head)
        payload = data[pos + 7:pos + 7 + n]
        if key:
            payload = Sapphire().key(key).dec(payload)
        pos += 7 + n
        return ctype, payload

    t, p = chunk(); assert t == 100 and p == b'\x01\x00'
    t, p = chunk(); assert t == 101
    width, height, bpp, npal = struct.unpack('<HHHH', p)
    t, pal = chunk(); assert t == 104
    t, p = chunk(); assert t == 102
    tags = [chunk()[1].hex() for _ in range(struct.unpack('<H', p)[0])]
    t, _ = chunk(); assert t == 103
    stream = Sapphire().key(key) if key else None
    rows, blocks = [], []
    while len(rows) < height:
        t, p = chunk(); assert t == 106
        n, count, flags = struct.unpack('<IHH', p)
        comp = data[pos:pos + n]
        pos += n
        if stream:
            comp = stream.dec(comp)
        raw = zlib.decompress(comp)
        rb = width * bpp
        assert len(raw) == count * rb
        rows += zrl_unfilter([raw[i * rb:(i + 1) * rb] for i in range(count)], bpp, flags)
        blocks.append([count, flags])
    assert pos == len(data), 'trailing bytes'
    return {'width': width, 'height': height, 'bpp': bpp, 'palette': pal[:4 * npal].hex(), 'tags': tags,
            'blocks': blocks, 'pixels': b''.join(rows).hex()}


# ---- KVX ----

def _blowfish(key, mode, data, decrypt):
    import warnings
    warnings.simplefilter('ignore')
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    if not data:
        return data
    m = modes.ECB() if mode == 'ecb' else modes.CBC((key[:8] + bytes(8))[:8])
    c = Cipher(algorithms.Blowfish(key), m)
    op = c.decryptor() if decrypt else c.encryptor()
    return op.update(data) + op.finalize()


def kvx_key(password):
    return bytes(16) if password is None else sapphire_hash(password, 7)


def kvx_cipher(mode, key, data, decrypt):
    steps = {1: ['ecb'], 2: ['cbc'], 3: ['s'], 4: ['ecb', 's'], 5: ['s', 'ecb'], 6: ['cbc', 's']}[mode]
    for step in (reversed(steps) if decrypt else steps):
        if step == 's':
            s = Sapphire().key(key)
            data = s.dec(data) if decrypt else s.enc(data)
        else:
            data = _blowfish(key, step, data, decrypt)
    return data


def _pad(b):
    return b + bytes(-len(b) % 8)


def kvx_write(width, height, ptype, pixels, password=None, mode=1, palette=b'', ident=bytes(128), info1=b'',
              info2=b'', tags=()):
    key = kvx_key(password)
    count = len(palette) // 4 if ptype == 1 else 0
    hlen = 80 + 4 * count + sum(8 + len(_pad(d)) for _, d in tags)
    head = struct.pack('<HHHHHBBBBH', hlen, width, height, ptype, count, mode, 0, 27, 12, 2026)
    head += info1[:32].ljust(32, b'\0') + info2[:32].ljust(32, b'\0')
    out = bytearray(b'KVX' + ident + kvx_cipher(1, key, head, False))
    if count:
        out += kvx_cipher(1, key, palette, False)
    for name, d in tags:
        out += kvx_cipher(1, key, name.ljust(4, b'\0') + struct.pack('<I', len(_pad(d))), False)
        out += kvx_cipher(1, key, _pad(d), False)
    rb = width * ptype
    for y in range(height):
        comp = zlib.compress(pixels[y * rb:(y + 1) * rb], 9)
        out += kvx_cipher(mode, key, struct.pack('<II', len(comp), len(_pad(comp))), False)
        out += kvx_cipher(mode, key, _pad(comp), False)
    return bytes(out)


def kvx_read(data, password=None):
    key = kvx_key(password)
    assert data[:3] == b'KVX', 'magic'
    ident = data[3:131]
    head = kvx_cipher(1, key, data[131:211], True)
    hlen, width, height, ptype, count, mode, reserved, day, month, year = struct.unpack('<HHHHHBBBBH', head[:16])
    pos = 211
    palette = b''
    if ptype == 1:
        palette = kvx_cipher(1, key, data[pos:pos + 4 * count], True)
        pos += 4 * count
    end = 131 + hlen
    tags = []
    while pos < end:
        prefix = kvx_cipher(1, key, data[pos:pos + 8], True)
        n = struct.unpack('<I', prefix[4:])[0]
        tags.append([prefix[:4].rstrip(b'\0').decode(), kvx_cipher(1, key, data[pos + 8:pos + 8 + n], True).hex()])
        pos += 8 + n
    rows = bytearray()
    for y in range(height):
        n, padded = struct.unpack('<II', kvx_cipher(mode, key, data[pos:pos + 8], True))
        assert padded % 8 == 0 and n <= padded
        record = kvx_cipher(mode, key, data[pos + 8:pos + 8 + padded], True)
        row = zlib.decompress(record[:n])
        assert len(row) == width * ptype
        rows += row
        pos += 8 + padded
    assert pos == len(data), 'trailing bytes'
    return {'id': ident.hex(), 'header_length': hlen, 'width': width, 'height': height, 'type': ptype,
            'count': count, 'mode': mode, 'date': [day, month, year], 'info1': head[16:48].hex(),
            'info2': head[48:80].hex(), 'palette': palette.hex(), 'tags': tags, 'pixels': rows.hex()}


def main(argv):
    cmd = argv[1]
    if cmd == 'zrl-read':
        print(json.dumps(zrl_read(open(argv[2], 'rb').read(), argv[3].encode() if len(argv) > 3 else b'')))
    elif cmd == 'zrl-write':
        spec = json.loads(argv[3])
        data = zrl_write(spec['width'], spec['height'], spec['bpp'], bytes.fromhex(spec['pixels']),
                         spec.get('password', '').encode(), spec.get('rpb', 1), spec.get('flags', 0),
                         bytes.fromhex(spec.get('palette', '')), [bytes.fromhex(t) for t in spec.get('tags', [])])
        open(argv[2], 'wb').write(data)
    elif cmd == 'kvx-read':
        pw = argv[3].encode() if len(argv) > 3 and argv[3] != '<null>' else None
        print(json.dumps(kvx_read(open(argv[2], 'rb').read(), pw)))
    elif cmd == 'kvx-write':
        spec = json.loads(argv[3])
        pw = spec.get('password')
        data = kvx_write(spec['width'], spec['height'], spec['type'], bytes.fromhex(spec['pixels']),
                         None if pw is None else pw.encode(), spec.get('mode', 1), bytes.fromhex(spec.get('palette', '')),
                         bytes.fromhex(spec.get('id', '00' * 128)), spec.get('info1', '').encode(),
                         spec.get('info2', '').encode(),
                         [(n.encode(), bytes.fromhex(d)) for n, d in spec.get('tags', [])])
        open(argv[2], 'wb').write(data)
    elif cmd == 'sapphire':
        out = []
        for a in argv[2:]:
            kind, key, data = a.split(':')
            if kind == 'h':
                out.append(sapphire_hash(bytes.fromhex(data), int(key)).hex())
            else:
                out.append(Sapphire().key(bytes.fromhex(key)).enc(bytes.fromhex(data)).hex())
        print(' '.join(out))
    else:
        raise SystemExit('unknown command ' + cmd)


if __name__ == '__main__':
    main(sys.argv)
