#!/usr/bin/python3
"""Text into an RGB image against Pillow.

Usage: bench/text_vs_pillow.py <path to the text_bench binary>
Prints the median time of _PX3DrawTextOnRGB drawing a 60-character line at
16 pixels in DejaVu Sans, and Pillow's ImageDraw.text of the same line with
the same font file (one ImageFont object, made before timing) into an RGB
image of the same size, and their ratio.
"""
import sys
import time

from PIL import Image, ImageDraw, ImageFont

from pillow_compare import benchmark_medians

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LINE = "The quick brown fox jumps over the lazy dog, 0123456789 ABCD"


def pillow_us(calls=2000, repeats=5):
    font = ImageFont.truetype(FONT_FILE, 16)
    image = Image.new("RGB", (640, 32), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(calls):
            draw.text((0, 0), LINE, font=font, fill=(0, 0, 0))
        best = min(best, (time.perf_counter() - start) / calls)
    return best * 1e6


def main():
    assert len(LINE) == 60
    ours = benchmark_medians(sys.argv[1])["BM_DrawTextOnRGB60"]
    pillow = pillow_us()
    print(f"_PX3DrawTextOnRGB 60 characters at 16 px: {ours:.1f} us")
    print(f"Pillow ImageDraw.text, same font file and object: {pillow:.1f} us; ours / Pillow: {ours / pillow:.2f}")


if __name__ == "__main__":
    main()
