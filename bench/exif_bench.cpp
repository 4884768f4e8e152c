// The EXIF handle of a JPEG with a camera's whole block (IFD0, the EXIF
// sub-IFD with a Canon maker note, interoperability, GPS, IFD1 with its
// thumbnail): _PX3EXIFInitialize (maker note parsed) plus the listing of
// every tag, against libexiv2's readMetadata and every value's toString when
// the benchmark is built with libexiv2 (Debian's libexiv2-dev).
#include "pexilar30.h"
#include "support/exif_maker.h"
#include "support/jpeg_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef PX3_BENCH_EXIV2
#include <exiv2/exiv2.hpp>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using pxtest::ExifMaker;
using pxtest::ExifMakerEntry;
using pxtest::ExifMakerIfd;

// TIFF field type codes, written as they are into the directory entries.
enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSRational = 10 };

// Builds directory entries with numbers encoded by the given ExifMaker. It keeps only a reference,
// so the maker must outlive it. An entry's count is in units of its type, not in bytes.
class Block {
public:
    explicit Block(const ExifMaker &m) : m_(m) {}
    ExifMakerEntry Text(uint16_t tag, const std::string &s) const {
        Bytes b(s.begin(), s.end());
        // TIFF counts the terminating NUL, so "Canon" gets count 6.
        b.push_back(0);
        return {tag, kAscii, uint32_t(b.size()), b};
    }
    ExifMakerEntry Shorts(uint16_t tag, std::vector<uint32_t> v) const {
        Bytes b;
        // Values arrive as 32-bit numbers but are stored in 16, so they must fit in 16 bits.
        for (uint32_t x : v) Append(b, m_.U16({x}));
        return {tag, kShort, uint32_t(v.size()), b};
    }
    ExifMakerEntry Long(uint16_t tag, uint32_t v) const { return {tag, kLong, 1, m_.U32({v})}; }
    ExifMakerEntry Rationals(uint16_t tag, std::vector<uint32_t> v, Type type = kRational) const {
        Bytes b;
        for (uint32_t x : v) Append(b, m_.U32({x}));
        // Numerator and denominator alternate in v, so {1, 125} is one rational and {52, 1, 31, 1,
        // 1234, 100} is three. An odd number of values would leave a half pair uncounted.
        return {tag, type, uint32_t(v.size() / 2), b};
    }
    // The count equals the byte length, which is right only for one-byte types such as kByte and
    // kUndefined.
    ExifMakerEntry Raw(uint16_t tag, Type type, const Bytes &b) const { return {tag, type, uint32_t(b.size()), b}; }
    // Carries no data of its own: ifd is the target's index in the list given to ExifMaker::Tiff,
    // not a file offset.
    ExifMakerEntry Pointer(uint16_t tag, int ifd) const { return {tag, kLong, 1, {}, ifd}; }

    static void Append(Bytes &to, const Bytes &from) { to.insert(to.end(), from.begin(), from.end()); }

private:
    const ExifMaker &m_;
};

// A Canon array: its size in bytes first, as the camera writes it.
std::vector<uint32_t> Ramp(size_t n, uint32_t start) {
    std::vector<uint32_t> v(n);
    // The mask keeps values below 0x8000, so they read the same as signed or unsigned shorts.
    for (size_t i = 0; i < n; ++i) v[i] = (start + uint32_t(i) * 37) & 0x7FFF;
    // Overwrites the first element with the byte size, so n must be at least 1. Ramp(49, 1) gives
    // 98, 38, 75 and so on.
    v[0] = uint32_t(2 * n);
    return v;
}

// A Canon maker note: an IFD whose values outside the entries sit after it,
// at offsets from the TIFF header (the note starts at `at`).
Bytes CanonNote(const ExifMaker &m, uint32_t at) {
    const Block b(m);
    // Entries stay in ascending tag order, as TIFF directories require.
    std::vector<ExifMakerEntry> e = {
        b.Shorts(0x0001, Ramp(49, 1)),   b.Shorts(0x0002, {0, 50, 35, 23}),  b.Shorts(0x0003, {0, 0, 0, 0}),
        b.Shorts(0x0004, Ramp(34, 9)),   b.Text(0x0006, "Canon EOS 5D Mark III JPEG"),
        b.Text(0x0007, "Firmware Version 1.3.5"), b.Text(0x0009, "Owner"),  b.Long(0x000c, 2131112345),
        b.Shorts(0x000f, Ramp(16, 3)),   b.Long(0x0010, 0x80000285),         b.Shorts(0x0012, Ramp(26, 5)),
        b.Shorts(0x0013, {0, 159, 7, 112}), b.Long(0x0015, 0xA0000000),       b.Shorts(0x0019, {1}),
        b.Shorts(0x0026, Ramp(48, 11)),  b.Long(0x0083, 0),                  b.Shorts(0x0093, Ramp(34, 2)),
        b.Shorts(0x00a0, Ramp(14, 4)),   b.Shorts(0x00aa, Ramp(6, 6)),       b.Shorts(0x00b4, {1}),
        b.Long(0x00d0, 0),               b.Shorts(0x00e0, Ramp(17, 8)),      b.Shorts(0x4001, Ramp(1273, 10)),
        b.Shorts(0x4008, {129, 129, 129}), b.Shorts(0x4009, {0, 0, 0}),       b.Shorts(0x4010, {0}),
        b.Shorts(0x4013, {0, 10, 0, 10}), b.Shorts(0x4015, Ramp(116, 12)),   b.Shorts(0x4019, Ramp(15, 13)),
        b.Shorts(0x4020, Ramp(28, 14)),
    };
    Bytes note = m.U16({uint32_t(e.size())});
    Bytes values;
    // The values start after the 2-byte entry count, 12 bytes per entry and the 4-byte
    // next-directory offset. The 30 entries here take 2 + 360 + 4 = 366 bytes, so the first
    // outside value lies at at + 366.
    const uint32_t valuesAt = at + 2 + 12 * uint32_t(e.size()) + 4;
    for (const ExifMakerEntry &x : e) {
        Block::Append(note, m.U16({x.tag, x.type}));
        Block::Append(note, m.U32({x.count}));
        // A value of up to 4 bytes sits in the entry itself, left-aligned and padded with zeros; a
        // longer one is replaced by its offset.
        if (x.data.size() <= 4) {
            Bytes v = x.data;
            v.resize(4, 0);
            Block::Append(note, v);
        } else {
            // The offset must be written before the data is appended, since the current size of
            // values is where this item will start.
            Block::Append(note, m.U32({valuesAt + uint32_t(values.size())}));
            Block::Append(values, x.data);
            // Keeps the next value on an even offset. "Canon EOS 5D Mark III JPEG" takes 27 bytes
            // with its NUL, so one pad byte follows, while the entry's count stays 27.
            if (values.size() & 1) values.push_back(0);
        }
    }
    // A zero offset ends the directory chain; valuesAt already counts these four bytes, so they
    // must come before the values.
    Block::Append(note, m.U32({0}));
    Block::Append(note, values);
    return note;
}

Bytes CameraJpeg() {
    Bytes pixels(640 * 480 * 3), thumbPixels(160 * 120 * 3);
    // A smooth colour gradient: column / 3, plus 40 per channel, plus row / 4, wrapping at 256.
    // 1920 is the byte length of a 640-pixel row.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 3 % 640) / 3 + (i % 3) * 40 + (i / 1920) / 4);
    // Takes every fourth row and every fourth byte. As 4k and k leave the same remainder modulo 3,
    // the channel is kept: byte 5 (pixel 1, channel 2) comes from offset 20 (pixel 6, channel 2).
    for (size_t i = 0; i < thumbPixels.size(); ++i) thumbPixels[i] = pixels[(i / 480) * 1920 * 4 + (i % 480) * 4 % 1920];
    const Bytes image = pxtest::WriteJpeg(pixels, 640, 480, 90, 24);
    const Bytes thumb = pxtest::WriteJpeg(thumbPixels, 160, 120, 75, 24);

    ExifMaker m(false);
    const Block b(m);
    // IFDs: 0 IFD0, 1 EXIF, 2 interoperability, 3 GPS, 4 IFD1.
    ExifMakerIfd ifd0{{
        b.Text(271, "Canon"), b.Text(272, "Canon EOS 5D Mark III"), b.Shorts(274, {1}),
        b.Rationals(282, {72, 1}), b.Rationals(283, {72, 1}), b.Shorts(296, {2}),
        b.Text(305, "Firmware 1.3.5"), b.Text(306, "2026:12:27 23:10:42"), b.Text(315, "Photographer"),
        b.Shorts(531, {2}), b.Text(33432, "Copyright holder"), b.Pointer(34665, 1), b.Pointer(34853, 3),
    }};
    // An index into the ifds list below, where IFD1 is the fifth element.
    ifd0.next = 4;
    ExifMakerIfd exif{{
        b.Rationals(33434, {1, 125}), b.Rationals(33437, {28, 10}), b.Shorts(34850, {3}), b.Shorts(34855, {400}),
        b.Shorts(34864, {2}), b.Long(34866, 400), b.Raw(36864, kUndefined, {'0', '2', '3', '0'}),
        b.Text(36867, "2026:12:27 23:10:42"), b.Text(36868, "2026:12:27 23:10:42"),
        b.Raw(37121, kUndefined, {1, 2, 3, 0}), b.Rationals(37377, {458752, 65536}, kSRational),
        b.Rationals(37378, {196608, 65536}), b.Rationals(37380, {0, 1}, kSRational), b.Rationals(37381, {3, 1}),
        b.Shorts(37383, {5}), b.Shorts(37385, {16}), b.Rationals(37386, {50, 1}),
        {37500, kUndefined, 0, {}, -1, 0},  // the maker note: filled in below
        b.Raw(37510, kUndefined, Bytes(264, 0)), b.Text(37520, "00"), b.Text(37521, "00"), b.Text(37522, "00"),
        b.Raw(40960, kUndefined, {'0', '1', '0', '0'}), b.Shorts(40961, {1}), b.Shorts(40962, {5760}),
        b.Shorts(40963, {3840}), b.Pointer(40965, 2), b.Rationals(41486, {5760000, 1461}),
        b.Rationals(41487, {3840000, 972}), b.Shorts(41488, {2}), b.Shorts(41985, {0}), b.Shorts(41986, {0}),
        b.Shorts(41987, {0}), b.Shorts(41990, {0}), b.Text(42033, "012345678901"),
        b.Rationals(42034, {24, 1, 105, 1, 0, 1, 0, 1}), b.Text(42036, "EF24-105mm f/4L IS USM"),
        b.Text(42037, "0000000000"),
    }};
    ExifMakerIfd interop{{b.Text(1, "R98"), b.Raw(2, kUndefined, {'0', '1', '0', '0'})}};
    ExifMakerIfd gps{{
        b.Raw(0, kByte, {2, 3, 0, 0}), b.Text(1, "N"), b.Rationals(2, {52, 1, 31, 1, 1234, 100}), b.Text(3, "E"),
        b.Rationals(4, {13, 1, 24, 1, 3456, 100}), b.Raw(5, kByte, {0}), b.Rationals(6, {34, 1}),
        b.Rationals(7, {23, 1, 10, 1, 42, 1}), b.Text(18, "WGS-84"), b.Text(29, "2026:12:27"),
    }};
    ExifMakerIfd ifd1{{
        b.Shorts(259, {6}), b.Rationals(282, {72, 1}), b.Rationals(283, {72, 1}), b.Shorts(296, {2}),
        {513, kLong, 1, {}, -1, 0},  // the thumbnail's offset: filled in below
        b.Long(514, uint32_t(thumb.size())),
    }};
    // A first layout tells where the tail (maker note, then thumbnail) goes.
    std::vector<ExifMakerIfd> ifds = {ifd0, exif, interop, gps, ifd1};
    // Run only for its layout; the result is dropped. The later patches change counts and raw
    // values but add no entries or data to the directories, so the tail offset still holds in the
    // final call.
    m.Tiff(ifds);
    const uint32_t noteAt = m.TailOffset();
    // The note's inner offsets count from the TIFF header, so its position has to be known before
    // it is built.
    Bytes tail = CanonNote(m, noteAt);
    // Taken before any padding, so the entry's count covers the note alone.
    const uint32_t noteSize = uint32_t(tail.size());
    if (tail.size() & 1) tail.push_back(0);
    const uint32_t thumbAt = noteAt + uint32_t(tail.size());
    Block::Append(tail, thumb);
    // The vector holds copies of the directories, so the patches go to its elements; changing exif
    // or ifd1 here would have no effect.
    for (ExifMakerEntry &e : ifds[1].entries)
        if (e.tag == 37500) e = {37500, kUndefined, noteSize, {}, -1, int32_t(noteAt)};
    // Only the offset was unknown; the thumbnail's length in tag 514 was set when the directory
    // was built.
    for (ExifMakerEntry &e : ifds[4].entries)
        if (e.tag == 513) e.rawValue = int32_t(thumbAt);
    // 0xE1 is APP1, the EXIF segment. A JPEG segment's length field has 16 bits, so directories,
    // maker note and thumbnail together must stay below 64 KiB.
    return pxtest::InsertSegment(image, 0xE1, ExifMaker::Payload(m.Tiff(ifds, tail)));
}

const Bytes &Jpeg() {
    // Built on first use and shared, so both listings parse the same bytes and building the JPEG
    // is not timed.
    static const Bytes jpeg = CameraJpeg();
    return jpeg;
}

void BM_PX3EXIFTagList(benchmark::State &state) {
    const Bytes &jpeg = Jpeg();
    size_t lines = 0;
    for (auto _ : state) {
        HPX3IO src = _PX3OpenMemorySource(jpeg.data(), UINT32(jpeg.size()));
        void *h = _PX3EXIFInitialize(src, 0, 2);
        char *text = nullptr;
        int length = 0;
        if (!h || !_PX3EXIFGetTagList(h, &text, &length, 0x3F)) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("no EXIF listing");
            break;
        }
        // Reset each time so the counter reports the lines of one listing, not a running sum.
        lines = 0;
        for (int i = 0; i < length; ++i) lines += text[i] == '\n';
        benchmark::DoNotOptimize(text);
        // The listing is a global memory block owned by the caller, separate from the handle
        // released next.
        GlobalFree(text);
        _PX3EXIFRelease(h);
        _PX3CloseSource(src);
    }
    // A plain count rather than a rate; beside the libexiv2 figure it shows whether both list a
    // similar number of tags.
    state.counters["tags"] = double(lines);
}
BENCHMARK(BM_PX3EXIFTagList)->Unit(benchmark::kMicrosecond);

#ifdef PX3_BENCH_EXIV2
// The same JPEG through libexiv2: its metadata read, then a line of key,
// count and value text for each datum.
void BM_Exiv2TagList(benchmark::State &state) {
    const Bytes &jpeg = Jpeg();
    size_t tags = 0;
    for (auto _ : state) {
        auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
        // open does not parse the tags; exifData stays empty until this call.
        image->readMetadata();
        std::string listing;
        tags = 0;
        for (const Exiv2::Exifdatum &d : image->exifData()) {
            listing += d.key();
            listing += ", ";
            listing += std::to_string(d.count());
            listing += ", ";
            // Formatting every value is part of the timed work, to match a listing that contains
            // the value text.
            listing += d.toString();
            listing += '\n';
            ++tags;
        }
        benchmark::DoNotOptimize(listing.data());
    }
    state.counters["tags"] = double(tags);
}
BENCHMARK(BM_Exiv2TagList)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
