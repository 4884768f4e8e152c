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

The quarter turns are also set against a memcpy of the same bytes (from
geometry_bench). The JPEG read is set against libjpeg-turbo driven directly on
the same file (from jpeg_bench), and the peers decode a file of the same size
and kind that Pillow encodes at the same quality; every side gets a fresh
result block per read.
"""
import io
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


# Quarter turns of square images: (label, our run, our memcpy of the same
# bytes, channels, OpenCV rotate code, Pillow transpose). Our type 0 turns
# clockwise, Pillow's ROTATE_90 counter-clockwise.
TURN_SIDE = 4096
TURNS = [
    ("turn clockwise RGB 4096x4096", "BM_QuickRotateRGB/0", "BM_MemcpyTurnImage", 3,
     cv2.ROTATE_90_CLOCKWISE, Image.ROTATE_270),
    ("half turn RGB 4096x4096", "BM_QuickRotateRGB/1", "BM_MemcpyTurnImage", 3, cv2.ROTATE_180, Image.ROTATE_180),
    ("turn counter-clockwise RGB", "BM_QuickRotateRGB/2", "BM_MemcpyTurnImage", 3,
     cv2.ROTATE_90_COUNTERCLOCKWISE, Image.ROTATE_90),
    ("turn clockwise grey", "BM_QuickRotatePixels/1/0", "BM_MemcpyTurnPixels/1", 1,
     cv2.ROTATE_90_CLOCKWISE, Image.ROTATE_270),
    ("turn counter-clockwise grey", "BM_QuickRotatePixels/1/2", "BM_MemcpyTurnPixels/1", 1,
     cv2.ROTATE_90_COUNTERCLOCKWISE, Image.ROTATE_90),
    ("turn clockwise RGBA", "BM_QuickRotatePixels/4/0", "BM_MemcpyTurnPixels/4", 4,
     cv2.ROTATE_90_CLOCKWISE, Image.ROTATE_270),
    ("turn counter-clockwise RGBA", "BM_QuickRotatePixels/4/2", "BM_MemcpyTurnPixels/4", 4,
     cv2.ROTATE_90_COUNTERCLOCKWISE, Image.ROTATE_90),
]
PIL_MODES = {1: "L", 3: "RGB", 4: "RGBA"}

JPEG_WIDTH, JPEG_HEIGHT, JPEG_QUALITY = 4000, 3000, 85
JPEG_OURS, JPEG_LIBJPEG = "BM_ReadJpgLibrary", "BM_ReadJpgLibjpeg"


def jpeg_like_bench(rng):
    """A JPEG like jpeg_bench's: gradients with 4 bits of noise, 4:2:0, quality 85."""
    y, x = np.mgrid[0:JPEG_HEIGHT, 0:JPEG_WIDTH]
    base = (x // 16 + y // 12).astype(np.int64)
    noise = rng.integers(0, 16, (JPEG_HEIGHT, JPEG_WIDTH, 3))
    pixels = ((base[..., None] + noise + np.array([0, 40, 80])) % 256).astype(np.uint8)
    out = io.BytesIO()
    Image.fromarray(pixels, "RGB").save(out, "JPEG", quality=JPEG_QUALITY)
    return out.getvalue()


def benchmark_best(binary, runs):
    """The best real time of each named benchmark over three repetitions, ms."""
    pattern = "^(" + "|".join(sorted({r.split("/")[0] for r in runs})) + ")(/|$)"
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
    squares = {c: rng.integers(0, 256, (TURN_SIDE, TURN_SIDE) + ((c,) if c > 1 else ()), dtype=np.uint8)
               for c in PIL_MODES}
    jpeg = jpeg_like_bench(rng)
    ours_runs = {}
    for _, binary, run, *_ in RESIZES:
        ours_runs.setdefault(binary, set()).add(run)
    for _, run, memcpy, *_ in TURNS:
        ours_runs.setdefault("geometry_bench", set()).update({run, memcpy})
    ours_runs["jpeg_bench"] = {JPEG_OURS, JPEG_LIBJPEG}
    ours, cv, pil = {}, {}, {}

    def keep(table, key, t):
        table[key] = min(table.get(key, float("inf")), t)

    for _ in range(ROUNDS):
        for binary, runs in sorted(ours_runs.items()):
            for run, t in benchmark_best(os.path.join(bench_dir, binary), runs).items():
                keep(ours, run, t)
        for label, _, _, channels, cv_code, pil_op in TURNS:
            src = squares[channels]
            out = np.empty_like(src)
            keep(cv, label, best_ms(lambda: cv2.rotate(src, cv_code, dst=out)))
            pil_img = Image.fromarray(src, PIL_MODES[channels])
            keep(pil, label, best_ms(lambda: pil_img.transpose(pil_op), 3))
        encoded = np.frombuffer(jpeg, dtype=np.uint8)
        keep(cv, "jpeg", best_ms(lambda: cv2.imdecode(encoded, cv2.IMREAD_COLOR), 3))
        keep(pil, "jpeg", best_ms(lambda: Image.open(io.BytesIO(jpeg)).load(), 3))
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

    print()
    print(f"{'work (8-bit pixels)':34} {'ours ms':>9} {'x memcpy':>9} {'OpenCV ms':>10} {'ratio':>6} "
          f"{'Pillow ms':>10} {'ratio':>6}")
    for label, run, memcpy, *_ in TURNS:
        t = ours[run]
        print(f"{label:34} {t:9.1f} {t / ours[memcpy]:9.2f} {cv[label]:10.1f} {t / cv[label]:6.2f} "
              f"{pil[label]:10.1f} {t / pil[label]:6.2f}")

    print()
    t, lj = ours[JPEG_OURS], ours[JPEG_LIBJPEG]
    print(f"{'JPEG read 4000x3000 RGB':34} {'ours ms':>9} {'libjpeg':>9} {'ratio':>6} {'OpenCV ms':>10} {'ratio':>6} "
          f"{'Pillow ms':>10} {'ratio':>6}")
    print(f"{'':34} {t:9.1f} {lj:9.1f} {t / lj:6.2f} {cv['jpeg']:10.1f} {t / cv['jpeg']:6.2f} "
          f"{pil['jpeg']:10.1f} {t / pil['jpeg']:6.2f}")


if __name__ == "__main__":
    main()
