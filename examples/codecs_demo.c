/* The native codecs: a picture made here is written as BMP, then converted
 * BMP -> GIF -> PCX -> TGA -> WBMP, each file's type guessed from its bytes
 * and read back. Usage: px3_codecs_demo [folder] (default: the current one). */
#include "pexilar30.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Both must stay above 1, because the gradients divide by W - 1 and H - 1. */
enum { W = 96, H = 64 };

/* Indexed by the value _PX3GuessFileType returns, so the order matters and the upper bound of 14
   in Report must follow the table's length. */
static const char *kTypeNames[] = {"unknown", "BMP", "GIF", "JPEG", "PNG", "PCX", "TIFF", "WMF", "EMF", "KVX",
                                   "PSD", "ZRL (enciphered)", "ZRL", "WBMP", "TGA"};

static void Path(char *out, size_t size, const char *folder, const char *name) {
    /* An overlong path is cut to fit the buffer and still terminated. */
    snprintf(out, size, "%s/%s", folder, name);
}

/* Returns 1 only when the file cannot be opened; the guessed type is printed, not checked against
   the expected one. */
static int Report(const char *path, const char *what) {
    HPX3IO src = _PX3OpenFileSource(path);
    if (!src) return 1;
    INT32 type = _PX3GuessFileType(src);
    UINT32 size = 0;
    _PX3GetSize(src, &size);
    _PX3CloseSource(src);
    printf("%-28s %6u bytes, guessed %s\n", what, (unsigned)size, type >= 0 && type <= 14 ? kTypeNames[type] : "other");
    return 0;
}

int main(int argc, char **argv) {
    const char *folder = argc > 1 ? argv[1] : ".";
    char path[1024];
    static BYTE rgb[W * H * 3], index[W * H];
    RGBQUAD palette[256];
    for (int i = 0; i < 256; ++i) {
        /* The index holds red in its top 3 bits, green in the next 3 and blue in the low 2, each
           stretched to 0..255. Index 181 has levels 5, 5 and 1, giving 182, 182 and 85. */
        palette[i].rgbRed = (BYTE)((i >> 5) * 255 / 7);
        palette[i].rgbGreen = (BYTE)(((i >> 2) & 7) * 255 / 7);
        palette[i].rgbBlue = (BYTE)((i & 3) * 255 / 3);
        palette[i].rgbReserved = 0;
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            BYTE *p = rgb + 3 * (y * W + x);
            p[0] = (BYTE)(x * 255 / (W - 1));
            p[1] = (BYTE)(y * 255 / (H - 1));
            /* Blue alternates between 40 and 220 in 8-pixel squares. */
            p[2] = (BYTE)(((x / 8 + y / 8) & 1) ? 220 : 40);
            /* the 3-3-2 palette entry nearest in each channel */
            index[y * W + x] = (BYTE)(((p[0] * 7 + 127) / 255) << 5 | ((p[1] * 7 + 127) / 255) << 2 | ((p[2] * 3 + 127) / 255));
        }

    /* BMP, 24-bit. */
    Path(path, sizeof path, folder, "demo.bmp");
    HPX3IO dest = _PX3OpenFileDest(path, FALSE);
    if (!dest || !_PX3WriteBMP(dest, rgb, W, H, 24, 0, NULL, NULL, 0)) return 1;
    /* The file is closed before Report opens the same path for reading. */
    _PX3CloseDest(dest);
    if (Report(path, "BMP, 24 bits")) return 1;

    /* GIF from the 8-bit version of the BMP's picture. */
    Path(path, sizeof path, folder, "demo.gif");
    dest = _PX3OpenFileDest(path, FALSE);
    if (!dest || !_PX3Write8BitToGIF(dest, index, W, H, TRUE, 0, -1, 8, palette)) return 1;
    _PX3CloseDest(dest);
    if (Report(path, "GIF, interlaced, 8 bits")) return 1;

    /* GIF -> PCX (8 bits, with the GIF's palette). */
    HPX3IO src = _PX3OpenFileSource(path);
    INT32 gw, gh, transparent;
    RGBQUAD gifPalette[256];
    /* The reader fills gifPalette, which the PCX writer then needs to give these indices their
       colours. */
    BYTE *pixels = (BYTE *)_PX3ReadGIFTo8Bit(src, &gw, &gh, &transparent, gifPalette, 0);
    /* Closing before the null check covers the failed read too. */
    _PX3CloseSource(src);
    if (!pixels) return 1;
    Path(path, sizeof path, folder, "demo.pcx");
    dest = _PX3OpenFileDest(path, FALSE);
    if (!dest || !_PX3WritePCX(dest, pixels, (UINT32)gw, (UINT32)gh, 8, gifPalette, 0)) return 1;
    _PX3CloseDest(dest);
    GlobalFree(pixels);
    if (Report(path, "PCX, 8 bits")) return 1;

    /* PCX -> TGA (24 bits). */
    src = _PX3OpenFileSource(path);
    UINT32 pw, ph;
    /* This block stays allocated to the end, as the reference for the final comparison. */
    BYTE *colour = (BYTE *)_PX3ReadPCX(src, &pw, &ph, 24, NULL, 0);
    _PX3CloseSource(src);
    if (!colour) return 1;
    Path(path, sizeof path, folder, "demo.tga");
    dest = _PX3OpenFileDest(path, FALSE);
    if (!dest || !_PX3WriteTGA(dest, colour, pw, ph, 24, NULL, 0)) return 1;
    _PX3CloseDest(dest);
    if (Report(path, "TGA, 24 bits")) return 1;

    /* TGA -> WBMP (one bit: light pixels white). */
    src = _PX3OpenFileSource(path);
    UINT32 tw, th;
    BYTE *back = (BYTE *)_PX3ReadTGA(src, &tw, &th, 24, NULL, 0);
    _PX3CloseSource(src);
    if (!back) return 1;
    BYTE *bits = (BYTE *)malloc((size_t)tw * th);
    /* Stores one byte per pixel, 1 when the channel sum exceeds 384: 128 + 128 + 128 gives 0, 129
       + 128 + 128 gives 1. */
    for (size_t i = 0; i < (size_t)tw * th; ++i) bits[i] = (BYTE)(back[3 * i] + back[3 * i + 1] + back[3 * i + 2] > 384);
    Path(path, sizeof path, folder, "demo.wbmp");
    dest = _PX3OpenFileDest(path, FALSE);
    if (!dest || !_PX3WriteWBMP(dest, bits, tw, th, 0)) return 1;
    _PX3CloseDest(dest);
    if (Report(path, "WBMP, 1 bit")) return 1;

    /* Tests only the 24-bit TGA round trip, since colour was read after the reduction to 256
       colours. The result also sets the exit status. */
    int same = memcmp(back, colour, (size_t)pw * ph * 3) == 0;
    printf("PCX -> TGA -> read back: %s\n", same ? "identical" : "DIFFERENT");
    /* This block came from malloc, whereas the readers' blocks are global memory here because the
       program installs no allocator callbacks. */
    free(bits);
    GlobalFree(back);
    GlobalFree(colour);
    return same ? 0 : 1;
}
