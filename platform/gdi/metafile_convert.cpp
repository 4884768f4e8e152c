// An EMF's own records as a Windows metafile (GetWinMetaFileBits): the
// map-mode and extent records are followed on a scratch DC, so each DIB
// record's destination is written in the reference device's pixels, and the
// window covers the frame in those pixels.
#include "gdi/gdi_state.h"
#include "gdi/metafile_format.h"

#include <cmath>

namespace pxw {
namespace {

// A parameter passes only as a signed 16-bit value, so 40000 is refused even though an unsigned
// word could hold it.
bool Fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

}  // namespace

// Scales each edge on its own and rounds it, halves going away from zero. A device or millimetre
// size of zero or less returns before anything is divided and leaves out as it was.
bool FrameToPixels(const RECT &frame, SIZE device, SIZE mm, RECT &out) {
    if (device.cx <= 0 || device.cy <= 0 || mm.cx <= 0 || mm.cy <= 0) return false;
    // The factor is pixels per hundredth of a millimetre: 1920 pixels over 480 mm give 1920 /
    // 48000 = 0.04, so a frame edge at 10000 lands on pixel 400. The 100.0 keeps the arithmetic in
    // floating point.
    const double fx = static_cast<double>(device.cx) / (mm.cx * 100.0);
    const double fy = static_cast<double>(device.cy) / (mm.cy * 100.0);
    out.left = static_cast<LONG>(std::lround(frame.left * fx));
    out.top = static_cast<LONG>(std::lround(frame.top * fy));
    out.right = static_cast<LONG>(std::lround(frame.right * fx));
    out.bottom = static_cast<LONG>(std::lround(frame.bottom * fy));
    return true;
}

namespace {

class WmfWriter {
public:
    // The header's room is taken first so that records start right behind it; its fields wait for
    // Finish, when the total size and the largest record are known.
    WmfWriter() { out_.resize(kWmfHeaderBytes); }
    // A record of `words` 16-bit parameters (and `dib` bytes after them).
    bool Record(uint16_t function, std::initializer_list<int64_t> words, const uint8_t *bmi = nullptr,
                uint32_t bmiBytes = 0, const uint8_t *bits = nullptr, uint32_t bitsBytes = 0, uint32_t rop = 0,
                bool withRop = false) {
        // Summed in 64 bits, because two 32-bit byte counts could wrap.
        const uint64_t dib = static_cast<uint64_t>(bmiBytes) + bitsBytes;
        // Six bytes hold the size and function. Nine parameters, a raster operation and 1065 DIB
        // bytes make 6 + 4 + 18 + 1066 = 1094 bytes, or 547 words.
        const uint64_t bytes = 6 + (withRop ? 4 : 0) + 2 * words.size() + ((dib + 1) & ~uint64_t{1});
        // This test and the range test below run before the first write, so a refused record
        // leaves both the buffer and maxRecord_ unchanged.
        if (out_.size() + bytes > 0x7FFDEFFEu) return false;
        for (int64_t w : words)
            if (!Fits16(w)) return false;
        const uint32_t recordWords = static_cast<uint32_t>(bytes / 2);
        if (recordWords > maxRecord_) maxRecord_ = recordWords;
        MetaPut32(out_, recordWords);
        MetaPut16(out_, function);
        // The raster operation is a full 32-bit value that goes ahead of the parameters, outside
        // their 16-bit range check.
        if (withRop) MetaPut32(out_, rop);
        for (int64_t w : words) MetaPut16(out_, static_cast<uint16_t>(static_cast<int16_t>(w)));
        if (bmiBytes) out_.insert(out_.end(), bmi, bmi + bmiBytes);
        if (bitsBytes) out_.insert(out_.end(), bits, bits + bitsBytes);
        // An odd DIB gets one zero byte, which keeps the next record on a word boundary and the
        // stored word count true.
        if (dib & 1) out_.push_back(0);
        return true;
    }
    // Moves the buffer out, so a writer can be finished only once and takes no records afterwards.
    std::vector<uint8_t> Finish() {
        // The end record goes in before the header is filled, since it counts in both the total
        // size and the largest record.
        Record(META_EOF, {});
        uint8_t *h = out_.data();
        h[0] = 1;  // a memory metafile
        h[1] = 0;
        h[2] = kWmfHeaderBytes / 2;
        h[3] = 0;
        h[4] = 0x00;
        h[5] = 0x03;  // version 0x300
        MetaSet32(h + 6, static_cast<uint32_t>(out_.size() / 2));
        h[10] = h[11] = 0;  // no objects
        MetaSet32(h + 12, maxRecord_);
        h[16] = h[17] = 0;
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint32_t maxRecord_ = 0;
};

// The BITMAPINFO and bits a DIB record points at, within the record.
bool DibParts(const uint8_t *rec, uint32_t bytes, size_t at, const uint8_t *&bmi, uint32_t &bmiBytes,
              const uint8_t *&bits, uint32_t &bitsBytes) {
    // The four fields from `at` are offset and size of the header, then offset and size of the
    // bits; offsets count from the start of the record.
    const uint32_t offBmi = MetaLe32(rec + at), cbBmi = MetaLe32(rec + at + 4);
    const uint32_t offBits = MetaLe32(rec + at + 8), cbBits = MetaLe32(rec + at + 12);
    // Sizes are compared with what remains after the offset, so offset plus size is never formed
    // and cannot wrap. Twelve bytes is the size of a BITMAPCOREHEADER, the smallest DIB header;
    // empty bits pass.
    if (cbBmi < 12 || offBmi > bytes || cbBmi > bytes - offBmi || offBits > bytes || cbBits > bytes - offBits)
        return false;
    bmi = rec + offBmi;
    bmiBytes = cbBmi;
    bits = rec + offBits;
    bitsBytes = cbBits;
    return true;
}

// Owns one memory DC used purely to turn logical points into device points. Copying is deleted
// because two owners would delete the same DC.
class ScratchDc {
public:
    ScratchDc() : dc_(PxwCreateCompatibleDC(nullptr)) {}
    ~ScratchDc() {
        if (dc_) PxwDeleteDC(dc_);
    }
    ScratchDc(const ScratchDc &) = delete;
    ScratchDc &operator=(const ScratchDc &) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace

// `out` is assigned only at the end, so every false return leaves the caller's vector alone.
bool EmfToWmf(const uint8_t *emf, size_t size, int mapMode, std::vector<uint8_t> &out) {
    EmfHeaderInfo info;
    RECT window;
    // CheckEmf must come first: it fills the sizes FrameToPixels uses and proves that the record
    // walk below stays inside the buffer.
    if (!CheckEmf(emf, size, &info) || !FrameToPixels(info.frame, info.device, info.millimetres, window)) return false;
    ScratchDc scratch;
    HDC dc = scratch.Get();
    if (!dc) return false;
    WmfWriter w;
    // Windows metafile parameters are stored last argument first, hence top before left and height
    // before width.
    if (!w.Record(META_SETMAPMODE, {mapMode}) || !w.Record(META_SETWINDOWORG, {window.top, window.left}) ||
        !w.Record(META_SETWINDOWEXT, {static_cast<int64_t>(window.bottom) - window.top,
                                      static_cast<int64_t>(window.right) - window.left}))
        return false;
    // Each record is at least 8 bytes, as CheckEmf made sure, so the loop always advances. EMR_EOF
    // falls to the default case; Finish writes the metafile's own end.
    for (size_t at = info.headerSize; at < info.bytes;) {
        const uint8_t *rec = emf + at;
        const uint32_t type = MetaLe32(rec), bytes = MetaLe32(rec + 4);
        at += bytes;
        auto i32 = [&](size_t off) { return static_cast<int32_t>(MetaLe32(rec + off)); };
        // State records are replayed in file order because a DIB is placed by the mapping in force
        // when its record comes. One too short for its fields is skipped, while a malformed DIB
        // record fails the whole conversion.
        switch (type) {
        case EMR_SETMAPMODE:
            if (bytes >= 12) PxwSetMapMode(dc, i32(8));
            break;
        case EMR_SETWINDOWEXTEX:
            if (bytes >= 16) PxwSetWindowExtEx(dc, i32(8), i32(12), nullptr);
            break;
        case EMR_SETVIEWPORTEXTEX:
            if (bytes >= 16) PxwSetViewportExtEx(dc, i32(8), i32(12), nullptr);
            break;
        case EMR_SETWINDOWORGEX:
            if (bytes >= 16) PxwSetWindowOrgEx(dc, i32(8), i32(12), nullptr);
            break;
        case EMR_SETVIEWPORTORGEX:
            if (bytes >= 16) PxwSetViewportOrgEx(dc, i32(8), i32(12), nullptr);
            break;
        case EMR_STRETCHDIBITS: {
            const uint8_t *bmi, *bits;
            uint32_t bmiBytes, bitsBytes;
            if (bytes < 80 || !DibParts(rec, bytes, 48, bmi, bmiBytes, bits, bitsBytes)) return false;
            // The far corner is added in 64 bits, as position plus extent may exceed a 32-bit int.
            POINT p[2] = {{i32(24), i32(28)},
                          {static_cast<LONG>(static_cast<int64_t>(i32(24)) + i32(72)),
                           static_cast<LONG>(static_cast<int64_t>(i32(28)) + i32(76))}};
            // Mapping both corners lets the extents come from their difference: if (10, 20) and
            // (110, 70) map to (20, 40) and (220, 140), the size written is 200 by 100. A flipped
            // axis gives a negative extent.
            PxwLPtoDP(dc, p, 2);
            if (!w.Record(META_STRETCHDIB,
                          {static_cast<int64_t>(MetaLe32(rec + 64)), i32(44), i32(40), i32(36), i32(32),
                           static_cast<int64_t>(p[1].y) - p[0].y, static_cast<int64_t>(p[1].x) - p[0].x, p[0].y,
                           p[0].x},
                          bmi, bmiBytes, bits, bitsBytes, MetaLe32(rec + 68), true))
                return false;
            break;
        }
        case EMR_SETDIBITSTODEVICE: {
            const uint8_t *bmi, *bits;
            uint32_t bmiBytes, bitsBytes;
            // The fixed part is 76 bytes here, ending with the scan count at 72.
            if (bytes < 76 || !DibParts(rec, bytes, 48, bmi, bmiBytes, bits, bitsBytes)) return false;
            POINT p{i32(24), i32(28)};
            // Only the position is mapped; width and height are copied, because this call draws
            // DIB pixels one to one.
            PxwLPtoDP(dc, &p, 1);
            if (!w.Record(META_SETDIBTODEV,
                          {static_cast<int64_t>(MetaLe32(rec + 64)), static_cast<int64_t>(MetaLe32(rec + 72)),
                           static_cast<int64_t>(MetaLe32(rec + 68)), i32(36), i32(32), i32(44), i32(40), p.y, p.x},
                          bmi, bmiBytes, bits, bitsBytes))
                return false;
            break;
        }
        default: break;  // nothing else has a Windows metafile form here
        }
    }
    out = w.Finish();
    return true;
}

}  // namespace pxw
