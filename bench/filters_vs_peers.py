#!/usr/bin/python3
"""The median, Gaussian blur, unsharp mask and 3 x 3 dilation against Pillow
and single-threaded OpenCV on the same images.

Usage: bench/filters_vs_peers.py <path to the filters_bench binary>
Runs the benchmark binary (JSON output), times the peers on same-sized
images (4000 x 3000 RGB; the dilation on 4000 x 3000 grey) and prints our
time over theirs. Pillow's GaussianBlur and UnsharpMask approximate the
Gaussian by box passes; OpenCV's GaussianBlur((11, 11), 2) uses the 11 taps
our sigma 2 gives.
"""
import sys

import cv2
import numpy as np
from PIL import Image, ImageFilter

from pillow_compare import benchmark_medians, best_ms


def main():
    ours = benchmark_medians(sys.argv[1])
    cv2.setNumThreads(1)
    rng = np.random.default_rng(1)
    rgb = rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8)
    grey = rng.integers(0, 256, (3000, 4000), dtype=np.uint8)
    photo, photo_l = Image.fromarray(rgb, "RGB"), Image.fromarray(grey, "L")
    ones = np.ones((3, 3), np.uint8)
    rows = (
        ("median 3 x 3", "BM_Median3RGB",
         best_ms(lambda: photo.filter(ImageFilter.MedianFilter(3)), 3), best_ms(lambda: cv2.medianBlur(rgb, 3))),
        ("Gaussian sigma 2", "BM_Gaussian2RGB",
         best_ms(lambda: photo.filter(ImageFilter.GaussianBlur(2))), best_ms(lambda: cv2.GaussianBlur(rgb, (11, 11), 2))),
        ("unsharp mask 2, 150 %, 3", "BM_Unsharp2RGB",
         best_ms(lambda: photo.filter(ImageFilter.UnsharpMask(2, 150, 3))), None),
        ("dilation 3 x 3 (grey)", "BM_Dilate3Grey",
         best_ms(lambda: photo_l.filter(ImageFilter.MaxFilter(3))), best_ms(lambda: cv2.dilate(grey, ones))),
    )
    for label, run, pillow, opencv in rows:
        t = ours[run]
        line = f"{label}: ours {t:.1f} ms, Pillow {pillow:.1f} ms (ratio {t / pillow:.2f})"
        if opencv is not None:
            line += f", OpenCV {opencv:.1f} ms (ratio {t / opencv:.2f})"
        print(line)


if __name__ == "__main__":
    main()
