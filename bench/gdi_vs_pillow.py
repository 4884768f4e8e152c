#!/usr/bin/python3
"""The DIB conversion and the layer's blits against their peers.

Usage: bench/gdi_vs_pillow.py <path to the gdi_bench binary>
Prints the median times of the benchmark binary, the BitBlt and StretchDIBits
ratios to pixman (when the binary was built with it), and _PX3DIBToRGB of an
8192^2 24-bit DIB against Pillow's frombuffer(..., "raw", "BGR", stride, -1)
of the same bottom-up rows.
"""
import sys

import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms


def main():
    ours = benchmark_medians(sys.argv[1])
    for name, ms in sorted(ours.items()):
        print(f"{name}: {ms:.1f} ms")
    for a, b in (("BM_BitBltSrcCopy", "BM_PixmanSrcCopy"), ("BM_StretchDIBits2x", "BM_PixmanStretch2x")):
        if a in ours and b in ours:
            print(f"{a} / {b}: {ours[a] / ours[b]:.2f}")
    side = 8192
    rows = np.random.default_rng(1).integers(0, 256, side * side * 3, dtype=np.uint8).tobytes()
    pillow = best_ms(lambda: Image.frombuffer("RGB", (side, side), rows, "raw", "BGR", side * 3, -1), 3)
    print(f"Pillow frombuffer BGR bottom-up: {pillow:.1f} ms; ours / Pillow: {ours['BM_DIBToRGB24'] / pillow:.2f}")


if __name__ == "__main__":
    main()
