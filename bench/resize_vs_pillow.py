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
import json
import subprocess
import sys
import time

import numpy as np
from PIL import Image


def pillow_ms(image, size, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        image.resize(size, Image.BILINEAR)
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/resize_bench"
    out = subprocess.run([bench, "--benchmark_filter=BM_ResizeImage", "--benchmark_format=json",
                          "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    ours = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            size = tuple(int(v) for v in b["run_name"].split("/")[1:3])
            ours[size] = b["real_time"]
    rng = np.random.default_rng(1)
    image = Image.fromarray(rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8), "RGB")
    for size in [(1000, 750), (8000, 6000)]:
        theirs = pillow_ms(image, size)
        print(f"4000x3000 -> {size[0]}x{size[1]}: ours {ours[size]:.1f} ms, Pillow BILINEAR {theirs:.1f} ms, "
              f"ratio {ours[size] / theirs:.2f} (goal <= 1.5; unlike kernels)")


if __name__ == "__main__":
    main()
