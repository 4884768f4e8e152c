#!/usr/bin/python3
"""_PX3AlphaBlendRGBA of a 4096 x 4096 RGBA image over RGB against Pillow's
Image.alpha_composite on the same images.

Both images are rebuilt here as bench/blend_bench.cpp builds them (top byte k
= high byte of k * 2654435761 mod 2^32, bottom byte k = high byte of
k * 40503 mod 2^16; "mixed" turns alphas below 64 into 0 and from 192 on into
255). Pillow composites RGBA over RGBA, so its bottom carries an opaque alpha
channel; it rounds its own way (not the library's table), so the figures
compare the speed of each library's alpha blend, not equal arithmetic.

Usage: bench/blend_vs_pillow.py build/release/bench/blend_bench
"""
import sys

import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms

SIDE = 4096


def images(mixed):
    k = np.arange(SIDE * SIDE * 4, dtype=np.uint64)
    top = ((k * 2654435761) % (1 << 32) >> 24).astype(np.uint8).reshape(SIDE, SIDE, 4)
    if mixed:
        a = top[:, :, 3]
        top[:, :, 3] = np.where(a < 64, 0, np.where(a >= 192, 255, a))
    k = np.arange(SIDE * SIDE * 3, dtype=np.uint64)
    bottom = ((k * 40503) % (1 << 16) >> 8).astype(np.uint8).reshape(SIDE, SIDE, 3)
    opaque = np.dstack([bottom, np.full((SIDE, SIDE), 255, np.uint8)])
    return Image.fromarray(top, "RGBA"), Image.fromarray(opaque, "RGBA")


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/blend_bench"
    ours = benchmark_medians(bench, "BM_AlphaBlendRGBA")
    mp = SIDE * SIDE / 1e6
    for mixed in (0, 1):
        top, bottom = images(mixed)
        theirs = best_ms(lambda: Image.alpha_composite(bottom, top))
        label = "mixed alphas" if mixed else "random alphas"
        for name in ("BM_AlphaBlendRGBA", "BM_AlphaBlendRGBAPlain"):
            t = ours[f"{name}/{mixed}"]
            print(f"{label}: {name} {t:.1f} ms ({mp / t * 1000:.0f} MP/s), Pillow alpha_composite "
                  f"{theirs:.1f} ms ({mp / theirs * 1000:.0f} MP/s), ratio {t / theirs:.2f} (goal < 1)")


if __name__ == "__main__":
    main()
