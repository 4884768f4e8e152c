#!/usr/bin/python3
"""Lookup tables against OpenCV and Pillow on the same 4000 x 3000 RGB image.

Usage: bench/tone_vs_opencv.py <path to the tone_bench binary>
Runs the benchmark binary (JSON output), times cv2.LUT (one thread) and
Pillow's Image.point with a 768-entry table on an image of the same size,
and prints our time over theirs.
"""
import sys

import cv2
import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms


def main():
    binary = sys.argv[1]
    ours = benchmark_medians(binary)
    cv2.setNumThreads(1)
    rng = np.random.default_rng(1)
    img = rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8)
    lut = rng.integers(0, 256, 256, dtype=np.uint8)
    luts = rng.integers(0, 256, (256, 1, 3), dtype=np.uint8)
    pil = Image.fromarray(img, "RGB")
    theirs = {
        "cv2.LUT one table": best_ms(lambda: cv2.LUT(img, lut)),
        "cv2.LUT per channel": best_ms(lambda: cv2.LUT(img, luts)),
        "Pillow point": best_ms(lambda: pil.point(list(lut) * 3)),
        "Pillow point per channel": best_ms(lambda: pil.point(list(luts.reshape(256, 3).T.ravel()))),
    }
    print(f"memcpy 4000x3000x3: {ours['BM_MemcpyLUTImage']:.1f} ms")
    for arg, label in ((0, "one table"), (1, "per channel")):
        t = ours[f"BM_ApplyLUTsToImage/{arg}"]
        cv = theirs[f"cv2.LUT {label}"]
        pl = theirs["Pillow point" + ("" if arg == 0 else " per channel")]
        print(f"tables, {label}: {t:.1f} ms; cv2.LUT {cv:.1f} ms (ratio {t / cv:.2f}); "
              f"Pillow point {pl:.1f} ms (ratio {t / pl:.2f})")


if __name__ == "__main__":
    main()
