#!/usr/bin/python3
"""Filtered resampling, decimation and quantizing against Pillow and OpenCV
(single-threaded) on a 4000 x 3000 RGB image of gradients with noise.

Resampling: box, triangle, Hamming, Catmull-Rom and Lanczos3 against Pillow's
BOX, BILINEAR, HAMMING, BICUBIC and LANCZOS and the nearest cv2.resize
interpolation. The arithmetic differs: Pillow normalises its weights and
works in fixed point; ours keeps the kernel's own weights in double
precision. Decimation: box and area-weighted against Pillow reduce(4) and
cv2 INTER_AREA. Quantizing to 256 colours: our two palette builders against
Pillow FASTOCTREE, our two whole quantizers against MEDIANCUT and
LIBIMAGEQUANT, with PSNR (Pillow's on the same kind of image).

Usage: bench/resample_vs_pillow.py build/release/bench/resample_bench
"""
import json
import subprocess
import sys

import cv2
import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms


def source():
    h, w = 3000, 4000
    rng = np.random.default_rng(1)
    y, x = np.mgrid[0:h, 0:w]
    noise = rng.integers(0, 16, (h, w, 3))
    img = np.stack([x * 255 // w, y * 255 // h, (x + y) * 255 // (w + h)], axis=2) + noise
    return (img & 255).astype(np.uint8)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255 * 255 / mse)


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/resample_bench"
    cv2.setNumThreads(1)
    ours = benchmark_medians(bench)
    runs = json.loads(subprocess.run([bench, "--benchmark_filter=BM_Quantize", "--benchmark_format=json"],
                                     check=True, capture_output=True, text=True).stdout)["benchmarks"]
    our_psnr = {b["run_name"]: b["psnr"] for b in runs}
    arr = source()
    image = Image.fromarray(arr, "RGB")
    pairs = [(0, "BOX", Image.BOX, cv2.INTER_NEAREST), (1, "BILINEAR", Image.BILINEAR, cv2.INTER_LINEAR),
             (2, "HAMMING", Image.HAMMING, cv2.INTER_LINEAR), (13, "BICUBIC", Image.BICUBIC, cv2.INTER_CUBIC),
             (8, "LANCZOS", Image.LANCZOS, cv2.INTER_LANCZOS4)]
    for size in [(1000, 750), (8000, 6000)]:
        for code in range(14):
            print(f"filter {code:2d} -> {size[0]}x{size[1]}: ours "
                  f"{ours[f'BM_ResizeFilterImage/{code}/{size[0]}/{size[1]}/iterations:1']:.1f} ms")
        for code, name, pil, cv in pairs:
            mine = ours[f"BM_ResizeFilterImage/{code}/{size[0]}/{size[1]}/iterations:1"]
            theirs = best_ms(lambda: image.resize(size, pil), 3)
            cvt = best_ms(lambda: cv2.resize(arr, size, interpolation=cv), 3)
            print(f"  filter {code} vs Pillow {name}: ours {mine:.1f} ms, Pillow {theirs:.1f} ms (ratio "
                  f"{mine / theirs:.2f}), OpenCV {cvt:.1f} ms (ratio {mine / cvt:.2f})")
    pil = best_ms(lambda: image.reduce(4))
    area = best_ms(lambda: cv2.resize(arr, (1000, 750), interpolation=cv2.INTER_AREA))
    for flags, name in [(0, "box"), (1, "area")]:
        mine = ours[f"BM_DecimateImage/{flags}"]
        print(f"decimate {name} -> 1000x750: ours {mine:.1f} ms, Pillow reduce(4) {pil:.1f} ms (ratio "
              f"{mine / pil:.2f}), cv2 INTER_AREA {area:.1f} ms (ratio {mine / area:.2f})")
    fast = best_ms(lambda: image.quantize(256, method=Image.Quantize.FASTOCTREE), 3)
    fast_psnr = psnr(arr, np.asarray(image.quantize(256, method=Image.Quantize.FASTOCTREE).convert("RGB")))
    for flags, name in [(0, "cell quantizer"), (8, "octree")]:
        mine = ours[f"BM_BuildPalette/{flags}/iterations:1"]
        print(f"palette {name}: ours {mine:.1f} ms ({12 / mine * 1000:.1f} Mpx/s), Pillow FASTOCTREE {fast:.1f} ms "
              f"(ratio {mine / fast:.2f}, PSNR {fast_psnr:.2f} dB)")
    for method, name in [(Image.Quantize.MEDIANCUT, "MEDIANCUT"), (Image.Quantize.LIBIMAGEQUANT, "LIBIMAGEQUANT")]:
        try:
            t = best_ms(lambda: image.quantize(256, method=method), 1)
            q = psnr(arr, np.asarray(image.quantize(256, method=method).convert("RGB")))
        except (ValueError, OSError) as e:
            print(f"Pillow {name}: not available ({e})")
            continue
        for arg, ourname in [(0, "cell quantizer + dither"), (1, "RGBA median cut")]:
            key = [k for k in ours if k.startswith(f"BM_Quantize/{arg}/")][0]
            print(f"quantize {ourname}: ours {ours[key]:.1f} ms (PSNR {our_psnr[key]:.2f} dB) vs Pillow {name} "
                  f"{t:.1f} ms (ratio {ours[key] / t:.2f}, PSNR {q:.2f} dB)")


if __name__ == "__main__":
    main()
