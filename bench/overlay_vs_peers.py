#!/usr/bin/python3
"""The overlay modes, the warp and the flood fill of bench/overlay_bench.cpp
against Pillow and OpenCV (one thread) on the same images, in the same run.

Usage: bench/overlay_vs_peers.py build/release/bench/overlay_bench
"""
import sys

import cv2
import numpy as np
from PIL import Image, ImageChops, ImageDraw

from pillow_compare import benchmark_medians, best_ms

SIDE = 4096


def images():
    k = np.arange(SIDE * SIDE * 3, dtype=np.uint64)
    top = ((k * 2654435761) % (1 << 32) >> 24).astype(np.uint8).reshape(SIDE, SIDE, 3)
    bottom = ((k * 40503) % (1 << 16) >> 8).astype(np.uint8).reshape(SIDE, SIDE, 3)
    return top, bottom


def fill_image(maze):
    n = 2048
    v = np.zeros((n, n, 3), np.uint8)
    if maze:
        y, x = np.mgrid[0:n, 0:n]
        wall = ((y % 4 == 0) & (x % 64 != 1)) | ((x % 4 == 0) & (y % 64 != 1))
        v[:, :, 0][wall] = 255
    return v


def main():
    cv2.setNumThreads(1)
    ours = benchmark_medians(sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/overlay_bench")
    top, bottom = images()
    pt, pb = Image.fromarray(top), Image.fromarray(bottom)
    modes = {
        2: ("AND", None, lambda: cv2.bitwise_and(bottom, top)),
        3: ("OR", None, lambda: cv2.bitwise_or(bottom, top)),
        4: ("XOR", None, lambda: cv2.bitwise_xor(bottom, top)),
        5: ("lighter", lambda: ImageChops.lighter(pb, pt), lambda: cv2.max(bottom, top)),
        6: ("darker", lambda: ImageChops.darker(pb, pt), lambda: cv2.min(bottom, top)),
        7: ("add", lambda: ImageChops.add(pb, pt, 1.0, 0), lambda: cv2.add(bottom, top)),
        8: ("subtract", lambda: ImageChops.subtract(pb, pt, 1.0, 0), lambda: cv2.subtract(bottom, top)),
        11: ("difference", lambda: ImageChops.difference(pb, pt), lambda: cv2.absdiff(bottom, top)),
        12: ("multiply", lambda: ImageChops.multiply(pb, pt), lambda: cv2.multiply(bottom, top, scale=1 / 255)),
        14: ("screen", lambda: ImageChops.screen(pb, pt), None),
        0: ("blend 0.5", lambda: Image.blend(pb, pt, 0.5), lambda: cv2.addWeighted(bottom, 0.5, top, 0.5, 0)),
    }
    for mode, (name, pil, cv) in modes.items():
        t = ours[f"BM_OverlayMode/{mode}"]
        line = f"mode {mode} {name}: ours {t:.1f} ms"
        if pil:
            p = best_ms(pil)
            line += f", Pillow {p:.1f} ms (ratio {t / p:.2f})"
        if cv:
            c = best_ms(cv)
            line += f", OpenCV {c:.1f} ms (ratio {t / c:.2f})"
        print(line)
    s = np.float32([[0, 0], [4095, 0], [4095, 4095], [0, 4095]])
    d = np.float32([[200, 100], [3900, 300], [3800, 4000], [100, 3700]])
    m = cv2.getPerspectiveTransform(s, d)
    inv = cv2.getPerspectiveTransform(d, s)
    coeffs = (inv / inv[2, 2]).ravel()[:8]
    for flag, (cvi, pili, name) in enumerate([(cv2.INTER_NEAREST, Image.NEAREST, "nearest"),
                                             (cv2.INTER_LINEAR, Image.BILINEAR, "bilinear")]):
        t = ours[f"BM_Warp/{flag}"]
        c = best_ms(lambda: cv2.warpPerspective(top, m, (SIDE, SIDE), flags=cvi), 3)
        p = best_ms(lambda: pt.transform((SIDE, SIDE), Image.PERSPECTIVE, tuple(coeffs), pili), 3)
        print(f"warp {name}: ours {t:.1f} ms, Pillow {p:.1f} ms (ratio {t / p:.2f}), OpenCV {c:.1f} ms "
              f"(ratio {t / c:.2f})")
    for maze in (0, 1):
        img = fill_image(maze)
        t = ours[f"BM_FloodFill/{maze}"]
        c = best_ms(lambda: cv2.floodFill(img.copy(), None, (2, 2), (0x99, 0x66, 0x33), (0, 0, 0), (0, 0, 0),
                                          4 | cv2.FLOODFILL_FIXED_RANGE), 3)
        p = best_ms(lambda: ImageDraw.floodfill(Image.fromarray(img), (2, 2), (0x99, 0x66, 0x33), thresh=0), 3)
        print(f"flood fill {'maze' if maze else 'open'}: ours {t:.1f} ms, Pillow {p:.1f} ms (ratio {t / p:.2f}), "
              f"OpenCV {c:.1f} ms (ratio {t / c:.2f})")


if __name__ == "__main__":
    main()
