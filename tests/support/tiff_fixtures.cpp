/*
 * Builds TIFF files byte by byte in either byte order, and runs TIFF data through the library's
 * reader and writer in memory. MakeRawTiff appends everything to one Writer, whose buffer size
 * doubles as the current file offset. Each page goes out as strips, then values too long for their
 * entries, then the IFD, so each offset is known before the IFD names it. Fields are written as
 * given, without checking that they make sense together, which lets tests make malformed files.
 */
#include "support/tiff_fixtures.h"

#include "support/io_fixtures.h"

#include <algorithm>
#include <cstring>

namespace pxtest {

namespace {

// Bytes per value by TIFF type code. Unlisted codes count as one byte, which covers BYTE, ASCII
// and UNDEFINED as well as unknown types.
unsigned TypeSize(uint16_t type) {
    switch (type) {
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11: return 4;
        case 5:
        case 10:
        case 12: return 8;
        default: return 1;
    }
}

class Writer {
public:
    explicit Writer(bool big) : big_(big) {}
    std::vector<uint8_t> bytes;
    void Put(uint64_t v, unsigned size) {
        for (unsigned i = 0; i < size; ++i) {
            // For 0x0102 in two bytes, big-endian shifts by 8 then 0 and gives 01 02;
            // little-endian shifts by 0 then 8 and gives 02 01.
            const unsigned shift = big_ ? 8 * (size - 1 - i) : 8 * i;
            bytes.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    // Overwrites bytes already in the buffer without growing it, so room must have been reserved
    // with Put.
    void PutAt(size_t at, uint64_t v, unsigned size) {
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = big_ ? 8 * (size - 1 - i) : 8 * i;
            bytes[at + i] = static_cast<uint8_t>(v >> shift);
        }
    }
    // The value bytes of a field in file order.
    std::vector<uint8_t> Encode(const RawField &f) {
        // A separate Writer of the same byte order leaves the file's own bytes alone. Values are
        // written as integers, so a FLOAT must be given as its bit pattern.
        Writer w(big_);
        const unsigned size = TypeSize(f.type);
        for (uint64_t v : f.values) {
            if (f.type == 5 || f.type == 10) w.Put(v, 4);  // numerator and denominator come as two values
            else w.Put(v, size);
        }
        return w.bytes;
    }
    uint32_t Count(const RawField &f) const {
        // A rational takes two entries of `values`, so {72, 1} counts as one.
        return static_cast<uint32_t>((f.type == 5 || f.type == 10) ? f.values.size() / 2 : f.values.size());
    }

private:
    bool big_;
};

}  // namespace

std::vector<uint8_t> MakeRawTiff(const std::vector<RawPage> &pages, const RawTiffOptions &options) {
    Writer w(options.bigEndian);
    w.bytes = options.bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
    w.Put(0, 4);  // first IFD offset, patched below
    // Where the next IFD's offset has to go: first the header's field at 4, later the link at the
    // end of the previous IFD.
    size_t linkAt = 4;
    size_t firstIfd = 0;
    for (const RawPage &page : pages) {
        std::vector<uint64_t> offsets, counts;
        for (const auto &strip : page.strips) {
            offsets.push_back(w.bytes.size());
            counts.push_back(strip.size());
            w.bytes.insert(w.bytes.end(), strip.begin(), strip.end());
            // Pads to an even offset, as TIFF wants; the strip's count, already taken, leaves the
            // pad byte out.
            if (w.bytes.size() % 2) w.bytes.push_back(0);
        }
        std::vector<RawField> fields = page.fields;
        // A page without strips gets no offset or count tags, so a test can supply its own in
        // `fields`.
        if (!page.strips.empty()) {
            fields.push_back({static_cast<uint16_t>(page.tiled ? 324 : 273), 4, offsets});
            fields.push_back({static_cast<uint16_t>(page.tiled ? 325 : 279), 4, counts});
        }
        // TIFF wants entries in ascending tag order. The stable sort keeps repeated tags in the
        // order given.
        std::stable_sort(fields.begin(), fields.end(), [](const RawField &a, const RawField &b) { return a.tag < b.tag; });
        // Out-of-line values first, then the IFD.
        std::vector<uint32_t> valueOffsets;
        for (const RawField &f : fields) {
            const auto data = w.Encode(f);
            // Up to 4 bytes fit in the entry itself: two SHORTs do, three take 6 bytes and go
            // outside. The 0 pushed here keeps `valueOffsets` in step with `fields`.
            if (data.size() <= 4) {
                valueOffsets.push_back(0);
                continue;
            }
            valueOffsets.push_back(static_cast<uint32_t>(w.bytes.size()));
            w.bytes.insert(w.bytes.end(), data.begin(), data.end());
            if (w.bytes.size() % 2) w.bytes.push_back(0);
        }
        const size_t ifd = w.bytes.size();
        // 0 can mean "not set" because the 8-byte header comes before any IFD.
        if (!firstIfd) firstIfd = ifd;
        w.PutAt(linkAt, ifd, 4);
        w.Put(fields.size(), 2);
        for (size_t i = 0; i < fields.size(); ++i) {
            const RawField &f = fields[i];
            w.Put(f.tag, 2);
            w.Put(f.type, 2);
            w.Put(w.Count(f), 4);
            auto data = w.Encode(f);
            if (data.size() <= 4) {
                // Short values sit at the start of the 4-byte slot in both byte orders: a
                // big-endian SHORT 5 becomes 00 05 00 00.
                data.resize(4, 0);
                w.bytes.insert(w.bytes.end(), data.begin(), data.end());
            } else {
                w.Put(valueOffsets[i], 4);
            }
        }
        // The 0 written here ends the chain unless another page, or `loop`, patches it.
        linkAt = w.bytes.size();
        w.Put(0, 4);
    }
    if (options.loop) w.PutAt(linkAt, firstIfd, 4);
    return w.bytes;
}

RawPage SimplePage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                   std::vector<uint8_t> pixels, std::vector<RawField> extra) {
    RawPage p;
    // RowsPerStrip equals the height, so the single strip holds the whole image. BitsPerSample
    // repeats `bits` for each sample, as in 8, 8, 8 for RGB.
    p.fields = {{256, 4, {width}}, {257, 4, {height}}, {258, 3, std::vector<uint64_t>(samples, bits)},
                {259, 3, {1}},     {277, 3, {samples}}, {278, 4, {height}}};
    // 0xFFFF leaves the photometric tag out.
    if (photometric != 0xFFFF) p.fields.push_back({262, 3, {photometric}});
    // An extra field replaces the default with the same tag, and is added otherwise.
    for (RawField &f : extra) {
        auto same = std::find_if(p.fields.begin(), p.fields.end(), [&](const RawField &g) { return g.tag == f.tag; });
        if (same != p.fields.end()) *same = f;
        else p.fields.push_back(f);
    }
    // A field with no values removes the tag.
    p.fields.erase(std::remove_if(p.fields.begin(), p.fields.end(), [](const RawField &f) { return f.values.empty(); }),
                   p.fields.end());
    p.strips.push_back(std::move(pixels));
    return p;
}

TiffRead ReadTiffBytes(const std::vector<uint8_t> &file, int depth, int page, int flags) {
    TiffRead r;
    MemorySource src(file);
    void *image = _PX3ReadTIFF(src, &r.width, &r.height, depth, r.palette, page, flags);
    r.error = _PX3GetLastError();
    if (image) {
        const size_t n = GlobalSize(image);
        r.pixels.assign(static_cast<uint8_t *>(image), static_cast<uint8_t *>(image) + n);
        GlobalFree(image);
    }
    return r;
}

std::vector<uint8_t> WriteTiffBytes(const std::vector<uint8_t> &image, int width, int height, int bits,
                                    const RGBQUAD *palette, int compression, int flags, int *error,
                                    const ResolutionRecord *resolution) {
    // Room for twice the image plus 64 KiB, so output larger than its input still has space.
    MemoryDest dest(image.size() * 2 + (1 << 16));
    const UINT32 size = _PX3WriteTIFF(dest, image.empty() ? nullptr : image.data(), width, height, bits, palette,
                                      compression, resolution, flags);
    if (error) *error = _PX3GetLastError();
    std::vector<uint8_t> out = dest.Written();
    if (size == 0) return {};
    // Never grows `out` past the bytes the destination handed back.
    out.resize(std::min<size_t>(out.size(), size));
    return out;
}

}  // namespace pxtest
