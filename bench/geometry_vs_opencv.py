#!/usr/bin/python3
"""Geometry against OpenCV (one thread) and Pillow on the same inputs, in one run.

Usage: bench/geometry_vs_opencv.py [directory of the benchmark binaries]
       (default build/release/bench)

Each row runs one Google Benchmark of ours (median of three repetitions) and
times the peers on an image of the same size and content kind (best of five),
then prints our time over each peer's. OpenCV runs with cv2.setNumThreads(1)
and writes into a preallocated output, as ours does; Pillow allocates its
result each call (it offers no other way).

The kernels differ: OpenCV rounds fixed-point weights, Pillow's filters widen
their support when shrinking, and ours keeps its double formulas bit for bit.
The ratios compare each library's own way to do the same job.
"""
import os
import sys

import cv2
import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms

# (label, binary, our benchmark run name, source (height, width), target
#  (width, height), OpenCV interpolation, Pillow filter)
RESIZES = [
    ("bilinear 4000x3000 -> 1000x750", "resize_bench", "BM_ResizeImage/1000/750/real_time",
     (3000, 4000), (1000, 750), cv2.INTER_LINEAR, Image.BILINEAR),
    ("bilinear 4000x3000 -> 8000x6000", "resize_bench", "BM_ResizeImage/8000/6000/real_time",
     (3000, 4000), (8000, 6000), cv2.INTER_LINEAR, Image.BILINEAR),
    ("bicubic 4000x3000 -> 1000x750", "geometry_bench", "BM_ResizeBicubicRGB/1000/750",
     (3000, 4000), (1000, 750), cv2.INTER_CUBIC, Image.BICUBIC),
    ("bicubic 4000x3000 -> 8000x6000", "geometry_bench", "BM_ResizeBicubicRGB/8000/6000",
     (3000, 4000), (8000, 6000), cv2.INTER_CUBIC, Image.BICUBIC),
]


def main():
    bench_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench"
    cv2.setNumThreads(1)
    rng = np.random.default_rng(1)
    ours = {}
    for binary in sorted({row[1] for row in RESIZES}):
        ours.update(benchmark_medians(os.path.join(bench_dir, binary)))

    print(f"{'work (RGB, 8 bits)':34} {'ours ms':>9} {'OpenCV ms':>10} {'ratio':>6} {'Pillow ms':>10} {'ratio':>6}")
    images = {}
    for label, _, run, shape, size, cv_interp, pil_filter in RESIZES:
        if shape not in images:
            images[shape] = rng.integers(0, 256, shape + (3,), dtype=np.uint8)
        img = images[shape]
        dst = np.empty((size[1], size[0], 3), dtype=np.uint8)
        cv = best_ms(lambda: cv2.resize(img, size, dst=dst, interpolation=cv_interp))
        pil_img = Image.fromarray(img, "RGB")
        pil = best_ms(lambda: pil_img.resize(size, pil_filter), 3)
        t = ours[run]
        print(f"{label:34} {t:9.1f} {cv:10.1f} {t / cv:6.2f} {pil:10.1f} {t / pil:6.2f}")


if __name__ == "__main__":
    main()
