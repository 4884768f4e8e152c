/*
 * Gets PNG data into and out of the library under test, and takes apart or assembles PNG streams
 * by hand. The two whole-image readers differ only in how they open a source; ReadFrom does the
 * rest for both. ListPngChunks and BuildPng work on plain byte vectors without the library, so
 * they can examine its output or supply its input. The library reports failures through a
 * last-error value, so the helpers fetch it right after the call it belongs to, before closing
 * anything.
 */
#include "support/png_fixtures.h"

#include "core/byte_order.h"
#include "support/oracle.h"

#include <cstring>

#include <zlib.h>

namespace pxtest {

namespace {

// Takes over `src` and closes it after the read. A null source means the open failed, and its
// error is returned with no pixels.
PngRead ReadFrom(HPX3IO src, UINT32 bits, UINT32 flags, bool withPalette) {
    PngRead r;
    if (!src) {
        r.error = _PX3GetLastError();
        return r;
    }
    void *block = _PX3ReadPNG(src, &r.width, &r.height, bits, withPalette ? r.palette : nullptr, flags);
    r.error = _PX3GetLastError();
    if (block) {
        // GlobalSize may report more than was asked for, so tests should not take the length of
        // `pixels` as the exact image size.
        size_t size = GlobalSize(block);
        const uint8_t *p = static_cast<const uint8_t *>(block);
        r.pixels.assign(p, p + size);
        GlobalFree(block);
    }
    _PX3CloseSource(src);
    return r;
}

}  // namespace

PngRead ReadPngFile(const std::string &path, UINT32 bits, UINT32 flags, bool withPalette) {
    return ReadFrom(_PX3OpenFileSource(path.c_str()), bits, flags, withPalette);
}

PngRead ReadPngBytes(const std::vector<uint8_t> &bytes, UINT32 bits, UINT32 flags, bool withPalette) {
    return ReadFrom(_PX3OpenMemorySource(bytes.data(), static_cast<UINT32>(bytes.size())), bits, flags, withPalette);
}

std::vector<PngChunk> ListPngChunks(const std::vector<uint8_t> &file) {
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<PngChunk> chunks;
    if (file.size() < 8 || std::memcmp(file.data(), kSig, 8) != 0) return chunks;
    size_t pos = 8;
    // A chunk has 12 bytes around its data: length, type and CRC. Fewer bytes than that cannot
    // hold even an empty chunk.
    while (pos + 12 <= file.size()) {
        uint32_t length = ReadBE32(file.data() + pos);
        // The loop condition keeps this subtraction from wrapping, whereas adding a huge length to
        // `pos` could overflow. A chunk cut short ends the list and is left out.
        if (length > file.size() - pos - 12) break;
        PngChunk c;
        c.type.assign(reinterpret_cast<const char *>(file.data() + pos + 4), 4);
        c.data.assign(file.begin() + static_cast<ptrdiff_t>(pos + 8),
                      file.begin() + static_cast<ptrdiff_t>(pos + 8 + length));
        chunks.push_back(std::move(c));
        // An IHDR at 8 with 13 data bytes moves `pos` to 33. The CRC is skipped, not checked.
        pos += 12 + length;
    }
    return chunks;
}

std::vector<uint8_t> WritePngBytes(const uint8_t *image, UINT32 width, UINT32 height, UINT32 stride,
                                   UINT32 bitDepth, UINT32 paletteColours, const RGBQUAD *palette,
                                   UINT32 colourType, double gamma, const ResolutionRecord *density, UINT32 flags,
                                   int *error) {
    // The destination has a fixed 4 MiB, which limits the images a test can write.
    std::vector<uint8_t> buffer(1u << 22);
    HPX3IO dest = _PX3OpenMemoryDest(buffer.data(), static_cast<UINT32>(buffer.size()), FALSE);
    UINT32 size = _PX3WritePNG(dest, image, width, height, stride, bitDepth, paletteColours, palette, colourType,
                               gamma, density, flags);
    if (error) *error = _PX3GetLastError();
    _PX3CloseDest(dest);
    // Cuts the buffer to the size the writer returned; a return of 0 gives an empty vector.
    buffer.resize(size);
    return buffer;
}

namespace {

// Grows `out` once and fills the chunk in place. `type` must have at least four characters, as
// exactly four are copied.
void AppendChunk(std::vector<uint8_t> &out, const std::string &type, const std::vector<uint8_t> &data) {
    size_t at = out.size();
    out.resize(at + 12 + data.size());
    WriteBE32(out.data() + at, static_cast<uint32_t>(data.size()));
    std::memcpy(out.data() + at + 4, type.data(), 4);
    if (!data.empty()) std::memcpy(out.data() + at + 8, data.data(), data.size());
    // The CRC covers type and data but not the length field, hence the start at `at + 4`.
    uLong crc = crc32(0, out.data() + at + 4, static_cast<uInt>(4 + data.size()));
    WriteBE32(out.data() + at + 8 + data.size(), static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> BuildPng(UINT32 width, UINT32 height, int bitDepth, int colourType,
                              const std::vector<PngChunk> &chunks, const std::vector<uint8_t> &rows,
                              size_t rowBytes) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Bytes 10 to 12 stay 0: deflate compression, the standard filter method and no interlacing.
    std::vector<uint8_t> ihdr(13);
    WriteBE32(ihdr.data(), width);
    WriteBE32(ihdr.data() + 4, height);
    ihdr[8] = static_cast<uint8_t>(bitDepth);
    ihdr[9] = static_cast<uint8_t>(colourType);
    AppendChunk(out, "IHDR", ihdr);
    for (const PngChunk &c : chunks) AppendChunk(out, c.type, c.data);
    std::vector<uint8_t> filtered;
    // Stops at `height` or at the last whole row given. With 7 bytes of rows, `rowBytes` 3 and
    // height 4, two rows are written and the odd byte is dropped.
    for (size_t y = 0; y < height && (y + 1) * rowBytes <= rows.size(); ++y) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), rows.begin() + static_cast<ptrdiff_t>(y * rowBytes),
                        rows.begin() + static_cast<ptrdiff_t>((y + 1) * rowBytes));
    }
    // compressBound gives the worst case; compress then replaces `packedSize` with the real
    // length, to which the vector is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()));
    packed.resize(packedSize);
    AppendChunk(out, "IDAT", packed);
    AppendChunk(out, "IEND", {});
    return out;
}

PngRead ReadPngLinesBytes(const std::vector<uint8_t> &bytes, bool withPalette, UINT32 flags) {
    PngRead r;
    HPX3IO src = _PX3OpenMemorySource(bytes.data(), static_cast<UINT32>(bytes.size()));
    void *handle = _PX3InitReadPNGLines(src, &r.width, &r.height, withPalette ? r.palette : nullptr, flags);
    r.error = _PX3GetLastError();
    if (handle) {
        // Sized only now because the init call fills in the width.
        std::vector<uint8_t> row(size_t(r.width) * (withPalette ? 1 : 3));
        for (UINT32 y = 0; y < r.height && r.error == 0; ++y) {
            UINT32 count = 0;
            if (!_PX3ReadNextPNGLine(handle, row.data(), &count)) r.error = _PX3GetLastError();
            // The buffer is appended after a failed call too, so `pixels` then ends with one row
            // beyond those read.
            r.pixels.insert(r.pixels.end(), row.begin(), row.end());
        }
        // An error from closing the reader counts only if no earlier one was recorded.
        if (!_PX3DestroyReadPNGLines(handle) && r.error == 0) r.error = _PX3GetLastError();
    }
    _PX3CloseSource(src);
    return r;
}

bool PillowPngReference(const std::string &dir, const std::vector<std::string> &files) {
    // Removes the script's path from argv before running it, so png_reference.py sees `dir` and
    // the files as its own arguments, and runs as the main program.
    std::string script = "import runpy, sys\nrunpy.run_path(sys.argv.pop(1), run_name='__main__')\n";
    std::vector<std::string> args{std::string(PX3_SOURCE_DIR) + "/tests/support/png_reference.py", dir};
    args.insert(args.end(), files.begin(), files.end());
    return RunPython(script, args) == 0;
}

}  // namespace pxtest
