#!/usr/bin/python3
"""Quarter turns and bicubic resizing against Pillow on the same images.

Usage: bench/geometry_vs_pillow.py <path to the geometry_bench binary>
Runs the benchmark binary (JSON output) and times Pillow's transpose and
single-threaded BICUBIC resize of same-sized RGB images, then prints the
ratios. The resize kernels differ (ours: cubic convolution with a = -1 on a
fixed 4 x 4 neighbourhood; Pillow: a = -0.5 with a support that widens when
shrinking), so that ratio compares unlike work.
"""
import sys

import numpy as np
from PIL import Image

from pillow_compare import benchmark_medians, best_ms


def main():
    binary = sys.argv[1]
    ours = benchmark_medians(binary)

    rng = np.random.default_rng(1)
    square = Image.fromarray(rng.integers(0, 256, (4096, 4096, 3), dtype=np.uint8), "RGB")
    photo = Image.fromarray(rng.integers(0, 256, (3000, 4000, 3), dtype=np.uint8), "RGB")
    pillow = {
        "turn": best_ms(lambda: square.transpose(Image.ROTATE_90)),
        "down": best_ms(lambda: photo.resize((1000, 750), Image.BICUBIC)),
        "up": best_ms(lambda: photo.resize((8000, 6000), Image.BICUBIC), 3),
    }
    print(f"memcpy 4096x4096x3: {ours['BM_MemcpyTurnImage']:.1f} ms")
    for arg, name in ((0, "clockwise"), (1, "half"), (2, "counter-clockwise")):
        t = ours[f"BM_QuickRotateRGB/{arg}"]
        print(f"quarter turn {name}: {t:.1f} ms, Pillow ROTATE_90 {pillow['turn']:.1f} ms, ratio {t / pillow['turn']:.2f}")
    for key, label, run in (("down", "1000x750", "BM_ResizeBicubicRGB/1000/750"),
                            ("up", "8000x6000", "BM_ResizeBicubicRGB/8000/6000")):
        t = ours[run]
        print(f"bicubic 4000x3000 -> {label}: {t:.1f} ms, Pillow BICUBIC {pillow[key]:.1f} ms, "
              f"ratio {t / pillow[key]:.2f} (different kernels)")


if __name__ == "__main__":
    main()
