#!/usr/bin/python3
"""The metafile reader against ImageMagick.

Usage: bench/metafile_vs_imagemagick.py <path to the metafile_bench binary>
Runs the benchmark binary (which writes the placeable 2000 x 2000 WMF it
reads), then times ImageMagick's `convert -density 96 x.wmf rgb:-` of the same
file, less its start-up (the same command on a 1 x 1 WMF), and prints both and
the ratio.
"""
import os
import subprocess
import sys
import tempfile
from ctypes import CDLL, c_char_p, c_int, c_uint, c_void_p

from pillow_compare import benchmark_medians, best_ms


def main():
    with tempfile.TemporaryDirectory() as d:
        big = os.path.join(d, "big.wmf")
        os.environ["PX3_METAFILE_BENCH_FILE"] = big
        ours = benchmark_medians(sys.argv[1], "BM_ReadPlaceableWmf2000")["BM_ReadPlaceableWmf2000"]
        # A 1 x 1 placeable WMF of the same form: the start-up to subtract.
        small = os.path.join(d, "small.wmf")
        with open(big, "rb") as f:
            data = f.read()
        lib_dir = os.path.dirname(os.path.abspath(sys.argv[1]))
        lib = CDLL(os.path.join(lib_dir, "..", "lib_Pexilar30.so"))
        lib._PX3OpenFileDest.restype = c_void_p
        lib._PX3OpenFileDest.argtypes = [c_char_p, c_int]
        lib._PX3WriteRGBToWMF.argtypes = [c_void_p, c_char_p, c_uint, c_uint, c_uint]
        lib._PX3CloseDest.argtypes = [c_void_p]
        dest = lib._PX3OpenFileDest(small.encode(), 0)
        lib._PX3WriteRGBToWMF(dest, b"\x10\x20\x30", 1, 1, 1)
        lib._PX3CloseDest(dest)
        run = lambda path: subprocess.run(["/usr/bin/convert", "-density", "96", path, "-depth", "8", "rgb:-"],
                                          check=True, capture_output=True)
        # ImageMagick sizes the box by its own rounding (1998 x 1994 here).
        pixels = len(run(big).stdout) // 3
        start_up = best_ms(lambda: run(small), 5)
        magick = best_ms(lambda: run(big), 5) - start_up
        print(f"ours: {ours:.1f} ms (file of {len(data)} bytes)")
        print(f"ImageMagick convert -density 96: {magick:.1f} ms for {pixels} pixels "
              f"(start-up {start_up:.1f} ms subtracted)")
        print(f"ImageMagick / ours: {magick / ours:.2f}")


if __name__ == "__main__":
    main()
