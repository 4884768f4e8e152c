#!/usr/bin/python3
"""_PX3ResizeImage against Pillow's BILINEAR resize on the same 4000 x 3000 RGB
image, shrunk to 1000 x 750 and enlarged to 8000 x 6000.

The kernels differ: ours samples two neighbours per axis at i x ratio and
truncates; Pillow's BILINEAR is a triangle filter whose support widens with
the shrink factor (8 taps per axis at 1/4), rounded, in fixed point. The ratio
compares the time of each library's own bilinear resize, not the same
arithmetic. Pillow runs single-threaded (its resize has no threads).

Usage: bench/resize_vs_pillow.py build/release/bench/resize_bench
"""
import sys

import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/resize_bench"
    ours = {tuple(int(v) for v in name.split("/")[1:3]): t
            for name, t in benchmark_medians(bench, "BM_ResizeImage").items()}
    rng = np.random.default_rng(1)
    image = Image.fromarray(rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8), "RGB")
    for size in [(1000, 750), (8000, 6000)]:
        theirs = best_ms(lambda: image.resize(size, Image.BILINEAR))
        print(f"4000x3000 -> {size[0]}x{size[1]}: ours {ours[size]:.1f} ms, Pillow BILINEAR {theirs:.1f} ms, "
              f"ratio {ours[size] / theirs:.2f} (goal <= 1.5; unlike kernels)")


if __name__ == "__main__":
    main()
