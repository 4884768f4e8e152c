/*
 * Makes image files for the JPEG tests and takes them apart. Generated PNM bytes can go through an
 * external tool by way of temporary files, and the result can be decoded by the library from a
 * memory source; pixels going the other way are encoded into a memory destination. The segment
 * helpers work on the marker structure alone, without decoding. A failed tool or library call
 * comes back as an empty vector.
 */
#include "support/jpeg_fixtures.h"

#include "support/oracle.h"

#include <cstdio>
#include <cstring>

namespace pxtest {

Bytes MakePnm(int width, int height, int channels, uint32_t seed) {
    std::string head = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n255\n";
    Bytes out(head.begin(), head.end());
    Bytes noise = PseudoRandomBytes(static_cast<size_t>(width) * height * channels, seed);
    size_t k = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c, ++k) {
                // The sum may pass 255 and wraps: in the third channel at the right edge the ramp
                // is 255, so noise of 1 in the top row gives 0.
                int v = (x * 255 / (width > 1 ? width - 1 : 1)) * (c + 1) / 3 + (y * 200 / (height > 1 ? height : 1)) +
                        (noise[k] & 31);
                out.push_back(static_cast<uint8_t>(v & 0xFF));
            }
    return out;
}

Bytes PnmPixels(const Bytes &pnm, int *width, int *height) {
    // Header: magic, width, height, maxval, each after white space.
    size_t pos = 2;
    int values[3] = {};
    for (int &v : values) {
        while (pos < pnm.size() && std::isspace(pnm[pos])) ++pos;
        while (pos < pnm.size() && std::isdigit(pnm[pos])) v = v * 10 + (pnm[pos++] - '0');
    }
    // Exactly one white space byte ends the header. Skipping more would swallow pixels whose value
    // is a white space code, such as 10 or 32.
    ++pos;
    if (width) *width = values[0];
    if (height) *height = values[1];
    return Bytes(pnm.begin() + static_cast<ptrdiff_t>(std::min(pos, pnm.size())), pnm.end());
}

Bytes RunTool(const std::string &command, const Bytes &input) {
    TempDir dir;
    const std::string in = dir.File("in"), out = dir.File("out");
    WriteFileBytes(in, input);
    std::string cmd = command;
    for (size_t p; (p = cmd.find("{in}")) != std::string::npos;) cmd.replace(p, 4, in);
    for (size_t p; (p = cmd.find("{out}")) != std::string::npos;) cmd.replace(p, 5, out);
    // The redirection lands at the end of the command, so in a pipeline it silences the last
    // program only.
    if (RunCommand(cmd + " 2>/dev/null") != 0) return {};
    return ReadFileBytes(out);
}

Bytes ReadJpeg(const Bytes &file, UINT32 bitsPerPixel, UINT32 flags, UINT32 *width, UINT32 *height, int *error) {
    MemorySource source(file);
    UINT32 w = 0, h = 0;
    void *image = _PX3ReadJPG(source.Handle(), &w, &h, bitsPerPixel, flags);
    // Read here, before the source's destructor makes another library call.
    if (error) *error = _PX3GetLastError();
    if (width) *width = w;
    if (height) *height = h;
    if (!image) return {};
    Bytes out(GlobalSize(image));
    std::memcpy(out.data(), image, out.size());
    GlobalFree(image);
    return out;
}

Bytes WriteJpeg(const Bytes &pixels, UINT32 width, UINT32 height, UINT32 quality, UINT32 bitsPerPixel, UINT32 flags,
                const ResolutionRecord *density) {
    MemoryDest dest;
    UINT32 size = _PX3WriteJPG(dest.Handle(), pixels.data(), width, height, quality, bitsPerPixel, density, flags);
    if (size == 0) return {};
    return dest.Written();
}

std::vector<Segment> JpegSegments(const Bytes &file) {
    std::vector<Segment> out;
    size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF) {
        const int marker = file[p + 1];
        // The length counts its own two bytes but not the marker: 16 means 14 payload bytes, from
        // p + 4 up to p + 18.
        const size_t length = (file[p + 2] << 8) | file[p + 3];
        if (length < 2 || p + 2 + length > file.size()) break;
        out.push_back({marker, Bytes(file.begin() + static_cast<ptrdiff_t>(p + 4),
                                     file.begin() + static_cast<ptrdiff_t>(p + 2 + length))});
        // Entropy-coded data without a length field follows SOS, so the walk cannot go on.
        if (marker == 0xDA) break;
        p += 2 + length;
    }
    return out;
}

Bytes WithFrameSize(Bytes file, UINT32 width, UINT32 height) {
    for (size_t p = 2; p + 9 < file.size(); ++p)
        if (file[p] == 0xFF && file[p + 1] == 0xC0) {
            // Two length bytes and one precision byte follow the marker, which puts the height at
            // p + 5, high byte first: 300 becomes 01 2C.
            file[p + 5] = static_cast<uint8_t>(height >> 8), file[p + 6] = static_cast<uint8_t>(height);
            file[p + 7] = static_cast<uint8_t>(width >> 8), file[p + 8] = static_cast<uint8_t>(width);
            break;
        }
    return file;
}

Bytes InsertSegment(const Bytes &file, int marker, const Bytes &payload) {
    Bytes out(file.begin(), file.begin() + 2);
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(marker));
    // The stored length includes itself, so 10 payload bytes give 12; the 16-bit field limits a
    // payload to 65533 bytes.
    out.push_back(static_cast<uint8_t>((payload.size() + 2) >> 8));
    out.push_back(static_cast<uint8_t>(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

}  // namespace pxtest
