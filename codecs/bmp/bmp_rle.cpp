/*
 * Translates between run-length encoded bitmap data and pixels. The decoder moves a cursor through
 * the image as it reads records, and every run of pixels, repeated or literal, is first gathered
 * in a small buffer in file format and then clipped and converted by one shared lambda. The
 * encoder works on a single row and appends to the caller's vector; adding the end-of-bitmap
 * escape is left to the caller.
 */
#include "codecs/bmp/bmp_rle.h"

#include "codecs/buffered_reader.h"
#include "codecs/codec_util.h"
#include "gdi/dib.h"
#include "imaging/colour/row_convert.h"
#include "imaging/draw/rect_fill.h"

#include <algorithm>
#include <cstring>

void *DecodeBmpRle(CPXIO &io, const BmpHeader &header, const RGBQUAD *palette, uint32_t entries, int depth,
                   UINT32 *width, int *height, int &error) {
    *width = 0;
    *height = 0;
    const DibHeader &ih = header.info;
    const uint32_t bits = ih.bitCount;
    // Counts the full table, not just `entries`, so the caller must have read it with
    // ReadBmpColourTable.
    const int consumedError = SkipForwardToBmpPixels(io, header, kBmpHeadersBytes + 4 * DibColourCount(ih, 8));
    if (consumedError) {
        error = consumedError;
        return nullptr;
    }
    // The encoded rows run bottom-up: a top-down RLE file does not exist.
    if (ih.width <= 0 || ih.height <= 0) {
        error = kErrNotBmp;
        return nullptr;
    }
    const uint32_t w = static_cast<uint32_t>(ih.width), h = static_cast<uint32_t>(ih.height);
    const uint32_t bpp = static_cast<uint32_t>(depth) / 8;
    OutputImageBuffer out;
    uint8_t *pixels = AllocReaderOutput(out, {w, h, bpp}, 0, error);
    if (!pixels) return nullptr;
    ImageWorker worker;
    if (depth != 8) {
        // Pixels the data never reaches (deltas, short rows) keep entry 0.
        const UINT32 colour = palette[0].rgbRed | (palette[0].rgbGreen << 8) | (palette[0].rgbBlue << 16) | 0xFF000000u;
        FillSolidRect(worker, pixels, w, h, static_cast<int>(bpp), static_cast<int>(w * bpp), 0, 0, w, h, colour, 0);
    }
    *width = w;
    *height = static_cast<int>(h);

    uint8_t run[256];
    // The cursor starts at the bottom row. It is 64 bits wide and signed so that runs and deltas
    // can carry it outside the image without wrapping.
    int64_t x = 0, y = static_cast<int64_t>(h) - 1;
    int64_t reported = -1;
    auto output = [&](uint32_t n) {
        // Pixels above the top or right of the edge are dropped, but x still advances. With w = 10
        // and x = 8, a run of 5 stores 2 pixels and leaves x at 13.
        if (y < 0 || x >= w) {
            x += n;
            return;
        }
        const uint32_t m = static_cast<uint32_t>(std::min<int64_t>(n, static_cast<int64_t>(w) - x));
        uint8_t *o = pixels + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * bpp;
        if (depth == 8)
            UnpackIndexRow(run, o, m, bits);
        else
            DecodeDIBRow(worker, run, o, m, bits, palette, entries, nullptr, depth == 32, 255);
        x += n;
    };
    BufferedReader reader(&io);
    uint64_t offset = 0;  // from the start of the pixel data
    auto next = [&](uint8_t &b) {
        if (!reader.Next(b)) return false;
        ++offset;
        return true;
    };
    for (;;) {
        // Reports once per row reached, not once per record; y can go negative after the last
        // row's end-of-line.
        if (y >= 0 && y != reported) {
            reported = y;
            if (!ReportProgress(static_cast<int>(h - y - 1), static_cast<int>(h))) {
                error = kErrCancelled;
                return out.Release();
            }
        }
        // Taken before the read, as next() moves the offset on.
        const bool even = (offset & 1) == 0;
        uint8_t n, v;
        if (!next(n)) break;
        if (n != 0) {
            if (!next(v)) break;
            if (bits == 8)
                std::memset(run, v, n);
            else
                std::memset(run, v, (n + 1u) / 2);
            output(n);
            continue;
        }
        if (!even) continue;  // a zero at an odd offset is padding
        uint8_t code;
        if (!next(code)) break;
        if (code == 0) {
            --y;
            x = 0;
        } else if (code == 1) {
            return out.Release();
        } else if (code == 2) {
            uint8_t dx, dy;
            if (!next(dx) || !next(dy)) break;
            x += dx;
            y -= dy;
        } else {
            // At 4 bits two pixels share a byte, so 5 pixels take 3 bytes and are followed by one
            // pad byte. A code of at most 255 always fits the buffer.
            const uint32_t bytes = bits == 8 ? code : (code + 1u) / 2;
            bool ok = true;
            for (uint32_t i = 0; i < bytes && ok; ++i) ok = next(run[i]);
            if (!ok) break;
            if (bytes & 1) {
                uint8_t pad;
                if (!next(pad)) break;
            }
            output(code);
        }
    }
    // Each break above means the data ran out, so this is the one exit for a truncated file.
    error = kErrRead;
    return out.Release();
}

void EncodeBmpRle8Row(const uint8_t *buf, uint32_t n, std::vector<uint8_t> &enc) {
    uint32_t i = 0;
    while (i < n) {
        if (i + 1 < n - 1) {
            // A literal run: bytes that differ from their neighbour, up to
            // 255, ending before a pair of equal bytes.
            uint32_t j = 1;
            for (;;) {
                // The row 1 2 3 4 4 4 stops at j = 4, where the second 4 repeats the first, and
                // steps back to 3. It is encoded as 00 03 01 02 03 00, then 03 04, then 00 00.
                if (buf[i + j] == buf[i + j - 1] || j >= 255) {
                    --j;
                    break;
                }
                ++j;
                if (i + j >= n - 1) break;
            }
            // Shorter literals fall through to count and value pairs, because 0 followed by 0, 1
            // or 2 is an escape.
            if (j > 2) {
                enc.push_back(0);
                enc.push_back(static_cast<uint8_t>(j));
                enc.insert(enc.end(), buf + i, buf + i + j);
                // The pad byte keeps the next record at an even offset, where the decoder expects
                // its escapes.
                if (j & 1) enc.push_back(0);
                i += j;
                continue;
            }
        }
        uint32_t k = 1;
        while (i + k < n && k < 255 && buf[i + k] == buf[i]) ++k;
        enc.push_back(static_cast<uint8_t>(k));
        enc.push_back(buf[i]);
        i += k;
    }
    // The end-of-line escape is written even for an empty row.
    enc.push_back(0);
    enc.push_back(0);
}
