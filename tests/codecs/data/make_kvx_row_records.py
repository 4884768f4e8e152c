# Writes the three KVX files of damaged row records (PREFIX0.kvx ... PREFIX2.kvx) with
# the independent model of the format: a 16 x 1 RGB file, mode 2, password
# "p", whose one row record is replaced by
#   0: a padded length (104) beyond twice the row,
#   1: a compressed length one beyond the padded one,
#   2: a row that inflates one byte short.
# Usage: python3 make_kvx_row_records.py OWNFORMATS_MODEL_PY PREFIX
import runpy
import struct
import sys
import zlib

m = runpy.run_path(sys.argv[1])
key = m['kvx_key'](b'p')
good = m['kvx_write'](16, 1, 3, bytes(48), b'p', 2)
head = good[:211]


def record(n, padded, payload):
    c = lambda b: m['kvx_cipher'](2, key, b, False)
    return c(struct.pack('<II', n, padded)) + c(payload)


comp = zlib.compress(bytes(48), 9)
short = zlib.compress(bytes(47), 9)
pad = lambda b: b + bytes(-len(b) % 8)
cases = [record(len(comp), 104, pad(comp) + bytes(104 - len(pad(comp)))),
         record(len(pad(comp)) + 1, len(pad(comp)), pad(comp)),
         record(len(short), len(pad(short)), pad(short))]
for i, r in enumerate(cases):
    open(sys.argv[2] + str(i) + '.kvx', 'wb').write(head + r)
