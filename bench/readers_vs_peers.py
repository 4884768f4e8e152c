#!/usr/bin/python3
"""Whole-file readers against their peers on the same files.

Usage: bench/readers_vs_peers.py <path to the readers_bench binary>

The binary writes its files (--write-files), then its benchmarks run (JSON,
the fastest of seven repetitions, as the peers get the best of five runs);
the peers read the same bytes:
- _PX3ReadPSD of a 4000 x 3000 8-bit RGB PackBits file against Pillow's
  Image.open() + load() (goal: at most 0.5 x);
- _PX3ReadPCD at levels 3 and 5 against ImageMagick's convert 'x.pcd[N]'
  rgb:/dev/null, single-threaded (MAGICK_THREAD_LIMIT=1, as ours is). Its
  start-up is subtracted: one process reads the file k times and once, and
  the difference is divided by k - 1 (goals: level 3 at most 0.5 x, level 5
  below 1 x);
- _PX3ReadImageToRGBA of 4096 x 4096 PNG (palette and RGB) and GIF files
  against Pillow's Image.open().convert("RGBA") (goal: below 1 x), and its
  time over the format's export plus conversions done by hand (goal: at most
  1.05), also with the two run alternately in one benchmark, which a shared
  machine's changing load disturbs least.
Pillow reads from an in-memory file, as our benchmarks read memory sources.
"""
import io
import json
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from pillow_compare import benchmark_medians, best_ms


def magick_ms(path, level, copies):
    """Per-read milliseconds of ImageMagick reading path[level], start-up
    subtracted: (time of `copies` reads - time of one) / (copies - 1)."""
    env = dict(os.environ, MAGICK_THREAD_LIMIT="1")

    def run(n):
        args = ["convert"] + [f"{path}[{level}]"] * n + ["rgb:/dev/null"]
        best = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            subprocess.run(args, check=True, env=env)
            best = min(best, time.perf_counter() - start)
        return best

    return (run(copies) - run(1)) / (copies - 1) * 1000.0


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/readers_bench"
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([binary, f"--write-files={d}"], check=True)
        files = {name: open(os.path.join(d, name), "rb").read()
                 for name in ("psd.psd", "palette.png", "rgb.png", "gif.gif")}

        def psd():
            Image.open(io.BytesIO(files["psd.psd"])).load()

        pillow = {"psd": best_ms(psd)}
        for key, name in (("palette_png", "palette.png"), ("rgb_png", "rgb.png"), ("gif", "gif.gif")):
            pillow[key] = best_ms(lambda name=name: Image.open(io.BytesIO(files[name])).convert("RGBA"))
        pcd = os.path.join(d, "pcd.pcd")
        magick = {3: magick_ms(pcd, 3, 11), 5: magick_ms(pcd, 5, 4)}
    ours = benchmark_medians(binary, "-BM_GenericReadOverhead", repetitions=7, aggregate="min")
    overhead = subprocess.run([binary, "--benchmark_format=json", "--benchmark_filter=BM_GenericReadOverhead"],
                              check=True, capture_output=True, text=True).stdout
    ratios = {b["name"].split("/")[1]: b["ratio"] for b in json.loads(overhead)["benchmarks"]}

    def line(label, mine, theirs, goal):
        print(f"{label}: ours {mine:.1f} ms, {theirs[0]} {theirs[1]:.1f} ms, ratio {mine / theirs[1]:.2f} (goal {goal})")

    line("PSD 4000x3000 RGB PackBits", ours["BM_PX3ReadPSD"], ("Pillow", pillow["psd"]), "<= 0.5")
    line("Photo CD level 3", ours["BM_PX3ReadPCD/3"], ("ImageMagick", magick[3]), "<= 0.5")
    line("Photo CD level 5", ours["BM_PX3ReadPCD/5"], ("ImageMagick", magick[5]), "< 1")
    for key in ("palette_png", "rgb_png", "gif"):
        generic = ours[f"BM_ReadImageToRGBA/{key}"]
        by_hand = ours[f"BM_ExportAndConvertToRGBA/{key}"]
        line(f"ReadImageToRGBA 4096x4096 {key}", generic, ("Pillow", pillow[key]), "< 1")
        print(f"  over the export and conversions by hand ({by_hand:.1f} ms): {generic / by_hand:.3f}; "
              f"run alternately: {ratios[key]:.3f} (goal <= 1.05)")


if __name__ == "__main__":
    main()
