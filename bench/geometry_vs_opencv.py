#!/usr/bin/python3
"""Geometry against OpenCV (one thread) and Pillow on the same inputs, in one run.

Usage: bench/geometry_vs_opencv.py [directory of the benchmark binaries]
       (default build/release/bench)

Each row runs one Google Benchmark of ours and times the peers on an image of
the same size and content kind, then prints our time over each peer's. The
machine may be shared: the runs alternate between ours and the peers over a
few rounds, and every figure is the best seen, so that a burst of load on the
machine hits both sides alike. OpenCV runs with cv2.setNumThreads(1)
and writes into a preallocated output, as ours does; Pillow allocates its
result each call (it offers no other way).

The kernels differ: OpenCV rounds fixed-point weights, Pillow's filters widen
their support when shrinking, and ours keeps its double formulas bit for bit.
The ratios compare each library's own way to do the same job.
"""
import json
import os
import subprocess
import sys

import cv2
import numpy as np
from PIL import Image

from pillow_compare import best_ms

ROUNDS = 3

# (label, binary, our benchmark run name, source (height, width), target
#  (width, height), OpenCV interpolation, Pillow filter)
RESIZES = [
    ("bilinear 4000x3000 -> 1000x750", "resize_bench", "BM_ResizeImage/1000/750/real_time",
     (3000, 4000), (1000, 750), cv2.INTER_LINEAR, Image.BILINEAR),
    ("bilinear 4000x3000 -> 8000x6000", "resize_bench", "BM_ResizeImage/8000/6000/real_time",
     (3000, 4000), (8000, 6000), cv2.INTER_LINEAR, Image.BILINEAR),
    ("nearest 4000x3000 -> 1000x750", "resize_bench", "BM_SimpleResampleImage/1000/750/real_time",
     (3000, 4000), (1000, 750), cv2.INTER_NEAREST, Image.NEAREST),
    ("nearest 4000x3000 -> 8000x6000", "resize_bench", "BM_SimpleResampleImage/8000/6000/real_time",
     (3000, 4000), (8000, 6000), cv2.INTER_NEAREST, Image.NEAREST),
    ("bicubic 4000x3000 -> 1000x750", "geometry_bench", "BM_ResizeBicubicRGB/1000/750",
     (3000, 4000), (1000, 750), cv2.INTER_CUBIC, Image.BICUBIC),
    ("bicubic 4000x3000 -> 8000x6000", "geometry_bench", "BM_ResizeBicubicRGB/8000/6000",
     (3000, 4000), (8000, 6000), cv2.INTER_CUBIC, Image.BICUBIC),
]


def benchmark_best(binary, runs):
    """The best real time of each named benchmark over three repetitions, ms."""
    pattern = "^(" + "|".join(r.split("/")[0] for r in runs) + ")/"
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=3",
                          f"--benchmark_filter={pattern}"], check=True, capture_output=True, text=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration" and b["run_name"] in runs:
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
            best[b["run_name"]] = min(best.get(b["run_name"], float("inf")), b["real_time"] * scale)
    return best


def main():
    bench_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench"
    cv2.setNumThreads(1)
    rng = np.random.default_rng(1)
    images = {}
    for row in RESIZES:
        if row[3] not in images:
            images[row[3]] = rng.integers(0, 256, row[3] + (3,), dtype=np.uint8)
    ours, cv, pil = {}, {}, {}
    for _ in range(ROUNDS):
        for binary in sorted({row[1] for row in RESIZES}):
            runs = [row[2] for row in RESIZES if row[1] == binary]
            for run, t in benchmark_best(os.path.join(bench_dir, binary), runs).items():
                ours[run] = min(ours.get(run, float("inf")), t)
        for label, _, run, shape, size, cv_interp, pil_filter in RESIZES:
            img = images[shape]
            dst = np.empty((size[1], size[0], 3), dtype=np.uint8)
            t = best_ms(lambda: cv2.resize(img, size, dst=dst, interpolation=cv_interp))
            cv[label] = min(cv.get(label, float("inf")), t)
            pil_img = Image.fromarray(img, "RGB")
            t = best_ms(lambda: pil_img.resize(size, pil_filter), 2)
            pil[label] = min(pil.get(label, float("inf")), t)

    print(f"{'work (RGB, 8 bits)':34} {'ours ms':>9} {'OpenCV ms':>10} {'ratio':>6} {'Pillow ms':>10} {'ratio':>6}")
    for label, _, run, *_ in RESIZES:
        t = ours[run]
        print(f"{label:34} {t:9.1f} {cv[label]:10.1f} {t / cv[label]:6.2f} {pil[label]:10.1f} {t / pil[label]:6.2f}")


if __name__ == "__main__":
    main()
