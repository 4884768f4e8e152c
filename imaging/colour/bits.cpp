// Packing one value per byte into bit streams, and back.
#include "imaging/colour/conversions.h"
#include "imaging/colour/row_loop.h"

#include <cstring>

namespace {

// Values of `bits` bits, most significant bit first, no gap between them; a
// final partial byte is filled from its top and its low bits are 0.
class BitPacker {
public:
    BitPacker(BYTE *out, UINT bits) : out_(out), bits_(bits), mask_((1u << bits) - 1) {}
    void Put(BYTE v) {
        acc_ = (acc_ << bits_) | (v & mask_);
        count_ += bits_;
        if (count_ == 8) {
            *out_++ = static_cast<BYTE>(acc_);
            acc_ = 0;
            count_ = 0;
        } else if (count_ > 8) {
            // The low `count_` bits stay pending; older bits above them are
            // never read again.
            count_ -= 8;
            *out_++ = static_cast<BYTE>(acc_ >> count_);
        }
    }
    void Flush() {
        if (count_ != 0) *out_++ = static_cast<BYTE>(acc_ << (8 - count_));
        acc_ = 0;
        count_ = 0;
    }

private:
    BYTE *out_;
    UINT bits_;
    uint32_t mask_;
    uint32_t acc_ = 0;
    UINT count_ = 0;
};

bool BitsValid(UINT bits) { return bits >= 1 && bits <= 8; }

// The whole image as one stream; shared by both packing workers so that
// neither nests a second call-depth level.
BOOL PackStream(ImageWorker &w, const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits) {
    BitPacker packer(dst, bits);
    const BOOL ok = ForEachRow(w, height, Progress::kPerRow, [&](UINT y) {
        const BYTE *s = RowAt(src, y, srcStride);
        for (UINT x = 0; x < width; ++x) packer.Put(s[x]);
    });
    // A cancelled stream still ends with its pending bits.
    packer.Flush();
    return ok;
}

}  // namespace

BOOL PackIndexBits(ImageWorker &w, const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!src || !dst || !BitsValid(bits)) return BadArgument(w);
    return PackStream(w, src, width, height, srcStride, dst, bits);
}

BOOL Pack8BitBuffer(ImageWorker &w, const BYTE *src, UINT width, UINT height, int srcStride, BYTE *dst, UINT bits,
                    BOOL rowAligned, int dstStride) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!src || !dst || !BitsValid(bits)) return BadArgument(w);
    if (!rowAligned) return PackStream(w, src, width, height, srcStride, dst, bits);
    return ForEachRow(w, height, Progress::kNone, [&](UINT y) {
        BitPacker packer(RowAt(dst, y, dstStride), bits);
        const BYTE *s = RowAt(src, y, srcStride);
        for (UINT x = 0; x < width; ++x) packer.Put(s[x]);
        packer.Flush();
    });
}

BOOL UnpackBufferTo8Bit(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT bits, BYTE *dst) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!src || !dst || !BitsValid(bits)) return BadArgument(w);
    const size_t count = static_cast<size_t>(width) * height;
    if (bits == 8) {
        std::memcpy(dst, src, count);
        return TRUE;
    }
    // Source bytes are taken only as values need them, so the reader never
    // looks past the last byte that holds a bit of the last value.
    const unsigned mask = (1u << bits) - 1;
    unsigned current = 0;
    UINT unused = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned v;
        if (unused >= bits) {
            unused -= bits;
            v = current >> unused;
        } else {
            const UINT fromNext = bits - unused;
            const unsigned high = current & ((1u << unused) - 1);
            current = *src++;
            unused = 8 - fromNext;
            v = high << fromNext | current >> unused;
        }
        dst[i] = static_cast<BYTE>(v & mask);
    }
    return TRUE;
}
