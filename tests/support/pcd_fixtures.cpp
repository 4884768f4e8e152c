/*
 * Assembles PCD files sector by sector: an image pack of three uncompressed levels with optional
 * residual sections, or an overview pack of small images. Blocks are built separately and
 * PutSector places them, growing the file with zeros across gaps. The residual sections are
 * bit-coded and padded to whole sectors, because the place of the second depends on the length of
 * the first.
 */
#include "support/pcd_fixtures.h"

#include "support/oracle.h"

#include <cstring>
#include <stdexcept>

namespace pxtest {
namespace {

constexpr size_t kSector = 2048;

void PutSector(Bytes &file, size_t sector, const Bytes &data) {
    const size_t at = sector * kSector;
    if (file.size() < at + data.size()) file.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), file.begin() + static_cast<ptrdiff_t>(at));
}

// Channel data of a w x h level: per row pair two luma rows, then half a row
// of each chroma channel.
Bytes Channels(int w, int h, const PcdImagePack &p, uint32_t seedOffset) {
    // Each chroma channel has a quarter of the luma samples, hence the factor 3 / 2: 192 x 128
    // takes 36864 bytes, or 18 sectors.
    const size_t size = static_cast<size_t>(w) * h * 3 / 2;
    // The offset gives each level different noise. A zero seed selects the flat colour instead.
    if (p.seed) return PseudoRandomBytes(size, p.seed + seedOffset);
    Bytes out;
    out.reserve(size);
    for (int pair = 0; pair < h / 2; ++pair) {
        out.insert(out.end(), static_cast<size_t>(2 * w), p.y);
        out.insert(out.end(), static_cast<size_t>(w / 2), p.c1);
        out.insert(out.end(), static_cast<size_t>(w / 2), p.c2);
    }
    return out;
}

// Packs bits with the highest first. Bits of an unfinished byte are not in Data() yet, so Align()
// must come before it is read.
class BitWriter {
public:
    void Put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((bits >> i) & 1));
            if (++n_ == 8) Flush();
        }
    }
    void Align() {
        while (n_ != 0) Put(0, 1);  // a zero bit is the code of residual 0
    }
    Bytes &Data() { return out_; }

private:
    void Flush() {
        out_.push_back(acc_);
        acc_ = 0;
        n_ = 0;
    }
    Bytes out_;
    uint8_t acc_ = 0;
    int n_ = 0;
};

// Codes: 0 -> "0", +s "100", -s "101", +2s "110", -2s "111".
void PutResidual(BitWriter &w, int v, int step) {
    if (v == 0) w.Put(0, 1);
    else if (v == step) w.Put(4, 3);
    else if (v == -step) w.Put(5, 3);
    else if (v == 2 * step) w.Put(6, 3);
    else if (v == -2 * step) w.Put(7, 3);
    else throw std::invalid_argument("residual outside the section's table");
}

void PutHeader(BitWriter &w, int row, int channel) {
    // The 24 marker bits and the 16 after them fill five whole bytes. Channel 2 and row 5 end in
    // 80 0A.
    w.Put(0xFFFFFE, 24);
    w.Put(static_cast<uint32_t>(channel), 2);
    w.Put(static_cast<uint32_t>(row), 13);
    w.Put(0, 1);
}

Bytes Section(const PcdResidualSection &s) {
    Bytes out;
    for (int t = 0; t < s.tables; ++t) {
        const int values[5] = {0, s.step, -s.step, 2 * s.step, -2 * s.step};
        const uint16_t codes[5] = {0x0000, 0x8000, 0xA000, 0xC000, 0xE000};
        const int lengths[5] = {1, 3, 3, 3, 3};
        out.push_back(4);  // five entries
        for (int e = 0; e < 5; ++e) {
            // The override changes only the length declared for the last entry; PutResidual still
            // writes three bits for it.
            const int length = (e == 4 && s.codeLength) ? s.codeLength : lengths[e];
            // Lengths are stored less one and codes are left-aligned in 16 bits, so 101 is stored
            // as 2, A0, 00. Negative values become two's complement bytes.
            out.push_back(static_cast<uint8_t>(length - 1));
            out.push_back(static_cast<uint8_t>(codes[e] >> 8));
            out.push_back(static_cast<uint8_t>(codes[e]));
            out.push_back(static_cast<uint8_t>(values[e]));
        }
    }
    BitWriter w;
    for (const PcdResidualLine &line : s.lines) {
        PutHeader(w, line.row, line.channel);
        for (int v : line.values) PutResidual(w, v, s.step);
        w.Align();
    }
    // A header without residuals closes the section.
    PutHeader(w, s.endRow, 0);
    w.Align();
    out.insert(out.end(), w.Data().begin(), w.Data().end());
    // Padding to whole sectors lets MakePcdImagePack divide the size by kSector exactly.
    out.resize((out.size() + kSector - 1) / kSector * kSector, 0);
    return out;
}

}  // namespace

Bytes MakePcdImagePack(const PcdImagePack &p) {
    Bytes file(3 * kSector, 0);
    const char *ipi = "PCD_IPI";
    std::memcpy(file.data() + kSector, ipi, 7);
    file[kSector + 0x602] = static_cast<uint8_t>(p.orientation);
    PutSector(file, 4, Channels(192, 128, p, 1));
    PutSector(file, 23, Channels(384, 256, p, 2));
    PutSector(file, 96, Channels(768, 512, p, 3));
    size_t next = 96 + 768 * 512 * 3 / 2 / kSector;  // 384
    if (p.base4) {
        const Bytes s = Section(*p.base4);
        PutSector(file, next + 4, s);
        // With a first section of 2 sectors at 388, next becomes 390 and the second section starts
        // at 402.
        next = next + 4 + s.size() / kSector;
        if (p.base16) PutSector(file, next + 12, Section(*p.base16));
    }
    return file;
}

Bytes MakePcdOverview(int count, const std::vector<uint8_t> &attributes, uint32_t seed) {
    Bytes file(3 * kSector, 0);
    std::memcpy(file.data(), "PCD_OPA", 7);
    file[10] = static_cast<uint8_t>(count >> 8);
    file[11] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < attributes.size(); ++i) file[12 + i] = attributes[i];
    // Each image fills exactly 18 sectors, so they lie back to back from sector 5: the second
    // starts at 23. The seed grows with the index to make them differ.
    for (int i = 0; i < count; ++i) PutSector(file, 5 + 18 * static_cast<size_t>(i), PseudoRandomBytes(36864, seed + static_cast<uint32_t>(i)));
    return file;
}

}  // namespace pxtest
