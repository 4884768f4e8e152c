/*
 * Writes GIF files, either one image in a single call or a series of frames through a handle. Both
 * ways send pixels through PutImage and Compress, which turns strings of indices into codes;
 * Output packs the codes into bytes, and CharOut and FlushPacket gather those into counted
 * sub-blocks for Put. A failed write is thrown from Put and caught in the public writers. For
 * several frames the order is InitMulti, AddFrame per frame, then DestroyMulti, which writes the
 * trailer and frees the handle.
 */
#include "codecs/gif/gif_lzw_encoder.h"

#include "codecs/codec_util.h"
#include "core/caller_memory.h"
#include "core/errors.h"
#include "core/line_registry.h"
#include "core/progress.h"

#include <algorithm>
#include <cstring>

namespace {

// A failed write inside the encoder: unwinds to the export's step, which
// reports it as error 4.
struct GifWriteFailure {};

// The logical screen and image positions are 16-bit fields.
constexpr UINT32 kMaxGifDimension = 0xFFFF;

// Data sub-blocks are written with at most 254 bytes (the count byte
// itself allows 255).
constexpr int kPacketBytes = 254;

}  // namespace

// Every caller must sit inside a try block that catches GifWriteFailure, Compress included,
// because its output ends up here.
void GifLzwEncoder::Put(const void *bytes, UINT32 count) {
    if (!io_.Write(bytes, count)) throw GifWriteFailure{};
}

// Low byte first, as GIF stores its words: 320 (0x0140) is written as 0x40, 0x01. Bits above 16
// are dropped, so sizes and positions are range-checked by the public methods.
void GifLzwEncoder::PutWord(UINT32 v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Put(b, 2);
}

// The palette must hold 2^bitsPerPixel entries. At 8 bits that is 256 entries and 768 bytes,
// exactly the local table, so a larger depth must not get here.
void GifLzwEncoder::PutColorTable(const RGBQUAD *palette, UINT32 bitsPerPixel) {
    uint8_t table[256 * 3];
    const UINT32 entries = 1u << bitsPerPixel;
    for (UINT32 i = 0; i < entries; ++i) {
        table[3 * i] = palette[i].rgbRed;
        table[3 * i + 1] = palette[i].rgbGreen;
        table[3 * i + 2] = palette[i].rgbBlue;
    }
    Put(table, 3 * entries);
}

// With 8 bits per pixel the packed byte is 0x80 | 0x70 | 7 = 0xF7, and the size field 7 stands for
// 2^(7+1) = 256 colours, the number PutColorTable writes.
void GifLzwEncoder::PutScreen(UINT32 width, UINT32 height, UINT32 bitsPerPixel, int backgroundIndex,
                              const RGBQUAD *palette) {
    PutWord(width);
    PutWord(height);
    // Global colour table present; colour resolution and table size both
    // bitsPerPixel - 1.
    PutByte(static_cast<uint8_t>(0x80 | ((bitsPerPixel - 1) << 4) | (bitsPerPixel - 1)));
    PutByte(static_cast<uint8_t>(backgroundIndex));
    PutByte(0);  // pixel aspect ratio: none given
    PutColorTable(palette, bitsPerPixel);
}

static void GraphicControl(uint8_t out[8], uint8_t packed, UINT32 delay, int transparentIndex) {
    out[0] = 0x21;
    out[1] = 0xF9;
    out[2] = 4;
    out[3] = packed;
    out[4] = static_cast<uint8_t>(delay);
    out[5] = static_cast<uint8_t>(delay >> 8);
    out[6] = static_cast<uint8_t>(transparentIndex);
    out[7] = 0;
}

// Returns false at the end of the image or on a cancel. Compress then still writes the pending
// string and the end code, so a cancelled image is short but properly closed, and error carries
// the cancel to the caller.
bool GifLzwEncoder::NextRow() {
    ++rowsDone_;
    if (reportProgress_ && !ReportProgress(static_cast<int>(rowsDone_), static_cast<int>(height_))) {
        error = kErrCancelled;
        return false;
    }
    if (!interlaced_) {
        ++row_;
        return row_ < height_;
    }
    // GIF89a appendix E: four passes starting at rows 0, 4, 2, 1 with steps
    // 8, 8, 4, 2; a pass whose first row lies beyond the image is skipped.
    static const UINT32 kStart[4] = {0, 4, 2, 1};
    static const UINT32 kStep[4] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    // A loop, since a small image can skip several passes. Five rows come out as 0, 4, 2, 1, 3; a
    // single row runs through all the passes and ends.
    while (row_ >= height_) {
        if (++pass_ > 3) return false;
        row_ = kStart[pass_];
    }
    return true;
}

void GifLzwEncoder::PutImage(const BYTE *image, UINT32 width, UINT32 height, BOOL interlaced, UINT32 bitsPerPixel) {
    image_ = image;
    width_ = width;
    height_ = height;
    interlaced_ = interlaced != FALSE;
    row_ = 0;
    rowsDone_ = 0;
    pass_ = 0;
    // Progress goes with the plain row order only.
    reportProgress_ = !interlaced_;
    // Indices are taken modulo the colour table, so no pixel can turn into
    // the clear or end code.
    indexMask_ = static_cast<uint8_t>((1u << bitsPerPixel) - 1);
    // GIF needs a code size of at least 2 even for two colours, so a 1-bit image is coded with
    // 3-bit codes and clear code 4.
    const int initial = bitsPerPixel < 2 ? 2 : static_cast<int>(bitsPerPixel);
    PutByte(static_cast<uint8_t>(initial));
    Compress(initial + 1);
    PutByte(0);
}

// initialBits is the first code width, one more than the size byte. For 8-bit pixels it is 9: the
// clear code is 256, the end code 257, the first string code 258 and the highest 9-bit code 511.
void GifLzwEncoder::Compress(int initialBits) {
    initBits_ = initialBits;
    clearCode_ = 1 << (initialBits - 1);
    endCode_ = clearCode_ + 1;
    freeCode_ = clearCode_ + 2;
    codeBits_ = initialBits;
    maxCode_ = (1 << initialBits) - 1;
    clearFlag_ = false;
    accumulator_ = 0;
    bitCount_ = 0;
    packetCount_ = 0;
    // Keys are never negative, so -1 marks a free slot. codeTable_ needs no reset, as it is read
    // only where a key matches.
    std::fill(std::begin(hashTable_), std::end(hashTable_), -1);

    Output(clearCode_);
    // Must come before the first pixel is fetched; an empty image is just a clear code and an end
    // code.
    if (width_ == 0 || height_ == 0) {
        Output(endCode_);
        return;
    }
    const BYTE *rowPtr = image_;
    UINT32 x = 0;
    int prefix = rowPtr[0] & indexMask_;
    x = 1;
    bool more = true;
    while (more) {
        // The row is advanced only when another pixel is wanted, so strings run on across row ends
        // and NextRow is also called after the last row. Rows are width_ bytes apart, without
        // padding.
        if (x >= width_) {
            if (!NextRow()) break;
            rowPtr = image_ + static_cast<size_t>(row_) * width_;
            x = 0;
        }
        const int c = rowPtr[x++] & indexMask_;
        // A string is its prefix code plus one more pixel. The prefix fits in 12 bits, so the pair
        // gives a unique key. The first slot tried is at most 4095 and needs no reduction to the
        // table size.
        const int32_t key = (c << kMaxBits) + prefix;
        int i = (c << 4) ^ prefix;  // 4: 5003 needs four doublings to reach 65536
        if (hashTable_[i] == key) {
            prefix = codeTable_[i];
            continue;
        }
        if (hashTable_[i] >= 0) {
            // The probe effectively walks forward by i: slot 10 gives a step of 4993, so 20 and 30
            // follow. Since 5003 is prime, the walk can reach every slot, and with at most 4090
            // strings between clears a free one is always left.
            const int step = i == 0 ? 1 : kHashSize - i;
            bool found = false;
            do {
                if ((i -= step) < 0) i += kHashSize;
                if (hashTable_[i] == key) {
                    found = true;
                    break;
                }
            } while (hashTable_[i] > 0);
            if (found) {
                prefix = codeTable_[i];
                continue;
            }
        }
        // The longest known string ends here. Its code goes out before the longer string is
        // entered, and the pixel that broke the match starts the next string.
        Output(prefix);
        prefix = c;
        if (freeCode_ < kCodeLimit) {
            codeTable_[i] = static_cast<uint16_t>(freeCode_++);
            hashTable_[i] = key;
        } else {
            // All 4096 codes are in use, so both sides start over. clearFlag_ is set before the
            // call so that Output writes the clear code at the current width and only then returns
            // to the first one. The pixel in prefix carries over.
            std::fill(std::begin(hashTable_), std::end(hashTable_), -1);
            freeCode_ = clearCode_ + 2;
            clearFlag_ = true;
            Output(clearCode_);
        }
    }
    Output(prefix);
    Output(endCode_);
}

// Codes are packed from the low bit up. Starting empty at 9 bits, code 256 gives byte 0x00 and
// leaves one bit; code 5 then makes 1 | (5 << 1) = 11, so byte 0x0B, with two bits left. Fewer
// than 8 bits wait between calls, so 32 bits are ample.
void GifLzwEncoder::Output(int code) {
    accumulator_ &= (1u << bitCount_) - 1;
    accumulator_ |= static_cast<uint32_t>(code) << bitCount_;
    bitCount_ += codeBits_;
    while (bitCount_ >= 8) {
        CharOut(static_cast<uint8_t>(accumulator_));
        accumulator_ >>= 8;
        bitCount_ -= 8;
    }
    // Widening comes after the code is written because a decoder's table is one entry behind. With
    // 9-bit codes, once freeCode_ is 512 the next code still has 9 bits and the one after it has
    // 10.
    if (freeCode_ > maxCode_ || clearFlag_) {
        if (clearFlag_) {
            codeBits_ = initBits_;
            maxCode_ = (1 << initBits_) - 1;
            clearFlag_ = false;
        } else {
            ++codeBits_;
            // At 12 bits the limit becomes 4096, which freeCode_ never exceeds, so codes do not
            // grow to 13 bits.
            maxCode_ = codeBits_ == kMaxBits ? kCodeLimit : (1 << codeBits_) - 1;
        }
    }
    if (code == endCode_) {
        // The last bits are padded with zeros to a whole byte. The count may drop below zero here,
        // hence the reset afterwards.
        while (bitCount_ > 0) {
            CharOut(static_cast<uint8_t>(accumulator_));
            accumulator_ >>= 8;
            bitCount_ -= 8;
        }
        bitCount_ = 0;
        FlushPacket();
    }
}

// Slot 0 of the packet is kept for the count, so data starts at slot 1.
void GifLzwEncoder::CharOut(uint8_t c) {
    packet_[1 + packetCount_++] = c;
    if (packetCount_ >= kPacketBytes) FlushPacket();
}

void GifLzwEncoder::FlushPacket() {
    // An empty packet must not be written: a count of 0 ends the image data, and PutImage writes
    // that itself.
    if (packetCount_ == 0) return;
    packet_[0] = static_cast<uint8_t>(packetCount_);
    Put(packet_, static_cast<UINT32>(packetCount_ + 1));
    packetCount_ = 0;
}

// Rows of image are width bytes of one index each. A cancel or a failed write leaves what was
// already written in the destination, and error tells the two apart.
UINT32 GifLzwEncoder::WriteSingle(CPXIO &dest, const BYTE *image, UINT32 width, UINT32 height, BOOL interlaced,
                                  int backgroundIndex, int transparentIndex, UINT32 bitsPerPixel,
                                  const RGBQUAD *palette) {
    error = kErrNone;
    if (!image || !palette || bitsPerPixel == 0 || bitsPerPixel > 8 || width > kMaxGifDimension ||
        height > kMaxGifDimension) {
        error = kErrBadArgument;
        return 0;
    }
    io_ = dest;
    try {
        // The graphic control block exists only in 89a, so the older signature is used when no
        // transparent index is given.
        Put(transparentIndex < 0 ? "GIF87a" : "GIF89a", 6);
        PutScreen(width, height, bitsPerPixel, backgroundIndex, palette);
        if (transparentIndex >= 0) {
            uint8_t gce[8];
            GraphicControl(gce, 1, 0, transparentIndex);
            Put(gce, 8);
        }
        PutByte(0x2C);
        PutWord(0);
        PutWord(0);
        PutWord(width);
        PutWord(height);
        PutByte(interlaced ? 0x40 : 0);
        PutImage(image, width, height, interlaced, bitsPerPixel);
        PutByte(0x3B);
    } catch (const GifWriteFailure &) {
        error = kErrWrite;
    }
    return WrittenSize(error, io_);
}

GifMultiWriter *GifLzwEncoder::InitMulti(void *destHandle, UINT32 screenWidth, UINT32 screenHeight, UINT32 bitsPerPixel,
                                         const RGBQUAD *palette, int backgroundIndex, int transparentIndex,
                                         UINT32 loopCount, int loopSwitch) {
    if (!palette || bitsPerPixel == 0 || bitsPerPixel > 8 || screenWidth > kMaxGifDimension ||
        screenHeight > kMaxGifDimension) {
        error = kErrBadArgument;
        return nullptr;
    }
    auto *handle = static_cast<GifMultiWriter *>(AllocCallerBlock(sizeof(GifMultiWriter)));
    if (!handle) {
        error = kErrNoMemory;
        return nullptr;
    }
    handle->destination = destHandle;
    io_ = CPXIO(destHandle);
    try {
        if (!io_.IsValid()) throw GifWriteFailure{};
        Put("GIF89a", 6);
        PutScreen(screenWidth, screenHeight, bitsPerPixel, backgroundIndex, palette);
        if (transparentIndex >= 0) {
            uint8_t gce[8];
            GraphicControl(gce, 1, 0, transparentIndex);
            Put(gce, 8);
        }
        if (loopSwitch >= 0) {
            // The application block that carries the repeat count, with 0 meaning endless. The
            // count follows in a sub-block of 3 bytes: an id of 1 and the low and high bytes. A
            // negative loopSwitch leaves the block out.
            static const uint8_t kNetscape[14] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            Put(kNetscape, 14);
            uint8_t loop[5] = {3, 1, static_cast<uint8_t>(loopCount), static_cast<uint8_t>(loopCount >> 8), 0};
            Put(loop, 5);
        }
    } catch (const GifWriteFailure &) {
        GlobalFree(handle);
        error = kErrWrite;
        return nullptr;
    }
    // Registered only once the header is out, so the failure path above can simply free the block.
    RegisterLineHandle(handle, LineKindOf<GifMultiWriter>());
    return handle;
}

BOOL GifLzwEncoder::AddFrame(GifMultiWriter *handle, const BYTE *image, UINT32 width, UINT32 height, UINT32 left,
                             UINT32 top, UINT32 delay, int transparentIndex, UINT32 bitsPerPixel,
                             const RGBQUAD *palette, UINT32 flags) {
    if (!handle || !image || ((flags & 0x08) && !palette) || width > kMaxGifDimension || height > kMaxGifDimension ||
        left > kMaxGifDimension || top > kMaxGifDimension) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Depth is clamped here, not refused: 0 becomes 1 and 24 becomes 8. It sets the code size and
    // index mask even when the frame has no colour table of its own.
    bitsPerPixel = std::clamp<UINT32>(bitsPerPixel, 1, 8);
    io_ = CPXIO(handle->destination);
    if (!io_.IsValid()) {
        error = kErrBadArgument;
        return FALSE;
    }
    try {
        uint8_t gce[8];
        // The low three flag bits are the disposal method and 0x20 asks for user input. Flags 0x1A
        // with transparent index 3 give 2 << 2 | 1 = 9 here; at 8 bits the descriptor's byte is
        // then 0x40 | 0x80 | 7 = 0xC7, interlaced with a local table.
        uint8_t packed = static_cast<uint8_t>(((flags & 7) << 2) | ((flags & 0x20) ? 2 : 0) | (transparentIndex != -1 ? 1 : 0));
        GraphicControl(gce, packed, delay, transparentIndex == -1 ? 0 : transparentIndex);
        Put(gce, 8);
        PutByte(0x2C);
        PutWord(left);
        PutWord(top);
        PutWord(width);
        PutWord(height);
        PutByte(static_cast<uint8_t>(((flags & 0x10) ? 0x40 : 0) | ((flags & 0x08) ? (0x80 | (bitsPerPixel - 1)) : 0)));
        if (flags & 0x08) PutColorTable(palette, bitsPerPixel);
        PutImage(image, width, height, (flags & 0x10) ? TRUE : FALSE, bitsPerPixel);
    } catch (const GifWriteFailure &) {
        error = kErrWrite;
    }
    return error == kErrNone ? TRUE : FALSE;
}

BOOL GifLzwEncoder::DestroyMulti(GifMultiWriter *handle) {
    if (!handle) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Taken back first: a second destroy of the same handle, even at the
    // same instant, finds it gone.
    if (!UnregisterLineHandle(handle, LineKindOf<GifMultiWriter>())) {
        error = kErrInvalidIO;
        return FALSE;
    }
    io_ = CPXIO(handle->destination);
    static const uint8_t kTrailer = 0x3B;
    if (!io_.IsValid() || !io_.Write(&kTrailer, 1)) error = kErrWrite;
    // Freed even when the trailer could not be written: the handle is already off the registry, so
    // no later call could release it.
    GlobalFree(handle);
    return error == kErrNone ? TRUE : FALSE;
}
