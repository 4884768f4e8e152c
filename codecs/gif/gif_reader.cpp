#include "codecs/gif/gif_reader.h"

#include "codecs/codec_util.h"
#include "core/caller_memory.h"
#include "core/progress.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kStackBytes = 8192;

}  // namespace

// ---- blocks ----

int GifReader::ReadSubBlock(CPXIO &io, uint8_t *buffer) {
    uint8_t count;
    if (!io.ReadExact(&count, 1)) return -1;
    zeroDataBlock_ = count == 0;
    if (count && !io.ReadExact(buffer, count)) return -1;
    return count;
}

void GifReader::SkipSubBlocks(CPXIO &io) {
    uint8_t buffer[256];
    while (ReadSubBlock(io, buffer) > 0) {
    }
}

BOOL GifReader::ReadHeader(CPXIO &io, bool multi, bool dimsOnly) {
    uint8_t head[6];
    uint8_t screen[7];
    if (!io.ReadExact(head, 6)) {
        error = dimsOnly ? kErrRead : kErrNotGif;
        return FALSE;
    }
    if (std::memcmp(head, "GIF", 3) != 0) {
        error = kErrNotGif;
        return FALSE;
    }
    is89a_ = std::memcmp(head + 3, "89a", 3) == 0;
    if (!is89a_ && std::memcmp(head + 3, "87a", 3) != 0) {
        error = kErrNotGif;
        return FALSE;
    }
    if (multi && !is89a_) {
        error = kErrGifNot89a;
        return FALSE;
    }
    if (!io.ReadExact(screen, 7)) {
        error = dimsOnly ? kErrRead : kErrNotGif;
        return FALSE;
    }
    screenWidth_ = ReadLE16(screen);
    screenHeight_ = ReadLE16(screen + 2);
    screenPacked_ = screen[4];
    tableSize_ = 2 << (screen[4] & 7);
    colorResolution_ = ((screen[4] >> 4) & 7) + 1;
    backgroundIndex_ = screen[5];
    aspect_ = screen[6];
    hasGlobalTable_ = (screen[4] & 0x80) != 0;
    if (hasGlobalTable_ && !ReadColorTable(io, tableSize_, globalPlanes_)) {
        error = kErrNotGif;
        return FALSE;
    }
    return TRUE;
}

bool GifReader::ReadColorTable(CPXIO &io, int entries, uint8_t planes[3][256]) {
    uint8_t rgb[256 * 3];
    if (!io.ReadExact(rgb, static_cast<UINT32>(3 * entries))) return false;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) planes[c][i] = rgb[3 * i + c];
    return true;
}

void GifReader::ReadExtension(CPXIO &io) {
    uint8_t label;
    if (!io.ReadExact(&label, 1)) return;
    uint8_t buffer[256] = {};
    int n = ReadSubBlock(io, buffer);
    if (n <= 0) return;
    if (label == 0xF9) {
        // GIF89a section 23: packed byte, delay, transparent colour index.
        disposal_ = static_cast<uint8_t>((buffer[0] >> 2) & 7);
        userInput_ = static_cast<uint8_t>((buffer[0] >> 1) & 1);
        delay_ = ReadLE16(buffer + 1);
        transparentFlag_ = buffer[0] & 1;
        transparentIndex_ = transparentFlag_ ? buffer[3] : 0;
    } else if (label == 0xFF && n == 11 && std::memcmp(buffer, "NETSCAPE2.0", 11) == 0) {
        uint8_t loop[256] = {};
        int m = ReadSubBlock(io, loop);
        if (m <= 0) return;
        loopCount_ = ReadLE16(loop + 1);
    }
    SkipSubBlocks(io);
}

bool GifReader::ReadDescriptor(CPXIO &io, ImageDescriptor &d) {
    uint8_t b[9];
    if (!io.ReadExact(b, 9)) return false;
    d.left = ReadLE16(b);
    d.top = ReadLE16(b + 2);
    d.width = ReadLE16(b + 4);
    d.height = ReadLE16(b + 6);
    d.packed = b[8];
    return true;
}

GifReader::Block GifReader::NextImage(CPXIO &io, ImageDescriptor &d) {
    for (;;) {
        uint8_t c;
        if (!io.ReadExact(&c, 1)) return Block::End;
        if (c == 0x21) {
            ReadExtension(io);
        } else if (c == 0x2C) {
            return ReadDescriptor(io, d) ? Block::Image : Block::End;
        } else if (c == 0x3B) {
            return Block::Trailer;
        }
        // Any other byte is skipped.
    }
}

void GifReader::FillPalette(RGBQUAD *palette, const uint8_t planes[3][256], bool hasTable,
                            bool singleImageRule) const {
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = hasTable ? planes[0][i] : 0;
        palette[i].rgbGreen = hasTable ? planes[1][i] : 0;
        palette[i].rgbBlue = hasTable ? planes[2][i] : 0;
        // The single-image reader marks the transparent entry by a reserved
        // byte of 0 and every other entry by 0xFF.
        palette[i].rgbReserved = singleImageRule ? ((transparentFlag_ && i == transparentIndex_) ? 0 : 0xFF) : 0;
    }
}

// ---- LZW decoder ----

void GifReader::ResetTable() {
    for (int i = 0; i < kMaxCodes; ++i) {
        prefix_[i] = 0;
        suffix_[i] = i < clearCode_ ? static_cast<uint8_t>(i) : 0;
        // An entry not yet defined (and the clear and end codes) unwinds as
        // its suffix 0 after the root 0: two bytes.
        length_[i] = i < clearCode_ ? 1 : 2;
    }
    forwardPrefix_ = false;
    codeSize_ = initialCodeSize_ + 1;
    nextCode_ = clearCode_ + 2;
    codeLimit_ = 2 * clearCode_;
    stackDepth_ = 0;
}

bool GifReader::StartDecoder(CPXIO &io) {
    uint8_t size;
    if (!io.ReadExact(&size, 1)) {
        error = kErrRead;
        return false;
    }
    // Codes of up to 12 bits leave room for at most 8-bit pixels; 1 is used by
    // some bilevel writers.
    if (size < 1 || size > 8) {
        error = kErrNotGif;
        return false;
    }
    initialCodeSize_ = size;
    clearCode_ = 1 << size;
    endCode_ = clearCode_ + 1;
    ResetTable();
    blockPos_ = blockLength_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    endOfData_ = false;
    fresh_ = true;
    return true;
}

// Codes run on across sub-blocks. A code that the bits left in the current
// sub-block cannot complete takes one more sub-block; when that one is empty,
// missing or still too short, the data ends: -1 while unused bits remain, 0
// once they are used up exactly (and 0 from then on, so data that stops at a
// code boundary goes on as pixels of index 0).
int GifReader::RefillCode(CPXIO &io) {
    if (!endOfData_) {
        int count = ReadSubBlock(io, block_);
        if (count <= 0) {
            endOfData_ = true;
            count = 0;
        }
        blockPos_ = 0;
        blockLength_ = count;
        while (bitCount_ < codeSize_ && blockPos_ < blockLength_) {
            bits_ |= uint64_t(block_[blockPos_++]) << bitCount_;
            bitCount_ += 8;
        }
    }
    if (bitCount_ < codeSize_) return bitCount_ > 0 ? -1 : 0;
    const int code = static_cast<int>(bits_ & ((1u << codeSize_) - 1));
    bits_ >>= codeSize_;
    bitCount_ -= codeSize_;
    return code;
}

inline int GifReader::GetCode(CPXIO &io) {
    if (bitCount_ < codeSize_) {
        // Take whole bytes of the current sub-block while 64 bits hold them.
        while (bitCount_ <= 56 && blockPos_ < blockLength_) {
            bits_ |= uint64_t(block_[blockPos_++]) << bitCount_;
            bitCount_ += 8;
        }
        if (bitCount_ < codeSize_) return RefillCode(io);
    }
    const int code = static_cast<int>(bits_ & ((1u << codeSize_) - 1));
    bits_ >>= codeSize_;
    bitCount_ -= codeSize_;
    return code;
}

// The next pixel; -1 when the data ends or is unusable, -2 at the end code.
int GifReader::NextByte(CPXIO &io) {
    if (fresh_) {
        fresh_ = false;
        do {
            firstCode_ = oldCode_ = GetCode(io);
        } while (firstCode_ == clearCode_);
        return firstCode_ < 0 ? -1 : (firstCode_ & 0xFF);
    }
    if (stackDepth_ > 0) return stack_[--stackDepth_];
    for (;;) {
        int code = GetCode(io);
        if (code < 0) return -1;
        if (code == clearCode_) {
            ResetTable();
            firstCode_ = oldCode_ = GetCode(io);
            return firstCode_ < 0 ? -1 : (firstCode_ & 0xFF);
        }
        if (code == endCode_) {
            if (!zeroDataBlock_) SkipSubBlocks(io);
            return -2;
        }
        const int inCode = code;
        if (code >= nextCode_) {
            stack_[stackDepth_++] = static_cast<uint8_t>(firstCode_);
            code = oldCode_;
        }
        while (code >= clearCode_) {
            if (stackDepth_ >= kStackBytes || code >= kMaxCodes || prefix_[code] == code) return -1;
            stack_[stackDepth_++] = suffix_[code];
            code = prefix_[code];
        }
        if (stackDepth_ >= kStackBytes) return -1;
        firstCode_ = suffix_[code];
        stack_[stackDepth_++] = static_cast<uint8_t>(firstCode_);
        if (nextCode_ >= kMaxCodes) return -1;
        prefix_[nextCode_] = static_cast<uint16_t>(oldCode_ & (kMaxCodes - 1));
        suffix_[nextCode_] = static_cast<uint8_t>(firstCode_);
        ++nextCode_;
        if (nextCode_ >= codeLimit_ && codeLimit_ < kMaxCodes) {
            codeLimit_ *= 2;
            ++codeSize_;
        }
        oldCode_ = inCode;
        if (stackDepth_ > 0) return stack_[--stackDepth_];
    }
}

BOOL GifReader::ReadImageData(CPXIO &io, uint8_t *pixels, UINT32 width, UINT32 height, size_t stride,
                              bool interlaced, UINT32 flags, UINT32 keepWidth, UINT32 keepHeight) {
    if (!StartDecoder(io)) return FALSE;
    static const UINT32 kStart[4] = {0, 4, 2, 1};
    static const UINT32 kStep[4] = {8, 8, 4, 2};
    const bool bottomUp = (flags & 2) != 0;
    // A clipped image is decoded row by row into a scratch line, of which the
    // kept columns of kept rows are copied out.
    const bool clipped = keepWidth < width || keepHeight < height;
    std::vector<uint8_t> scratch(clipped ? width : 0);
    auto target = [&](UINT32 r) { return pixels + (bottomUp ? keepHeight - 1 - r : r) * stride; };
    auto lineFor = [&](UINT32 r) { return clipped ? scratch.data() : target(r); };
    auto keep = [&](UINT32 r, UINT32 columns) {
        if (clipped && r < keepHeight && columns) std::memcpy(target(r), scratch.data(), std::min(columns, keepWidth));
    };
    UINT32 row = 0, done = 0, x = 0;
    int pass = 0;
    bool cancelled = false;
    uint8_t *line = width && height ? lineFor(0) : nullptr;
    auto finishRow = [&] {
        keep(row, x);
        x = 0;
        ++done;
        if (interlaced) {
            row += kStep[pass];
            while (row >= height && pass < 3) row = kStart[++pass];
            if (row >= height) done = height;  // past the last pass
        } else {
            ++row;
        }
        if (!ReportProgress(static_cast<int>(done), static_cast<int>(height))) {
            cancelled = true;
            return;
        }
        if (done < height) line = lineFor(row);
    };
    // Stores decoded bytes across rows; true when bytes were left over after
    // the last row.
    auto put = [&](const uint8_t *s, UINT32 n) {
        while (n) {
            const UINT32 take = std::min(n, width - x);
            std::memcpy(line + x, s, take);
            x += take;
            s += take;
            n -= take;
            if (x == width) {
                finishRow();
                if (cancelled || done >= height) return n > 0;
            }
        }
        return false;
    };
    // Decoded strings go straight into the row when they fit; one that
    // crosses a row end goes through this line first. A string is at most
    // one byte longer than the longest chain of the 4096-entry table.
    uint8_t string[kMaxCodes + 2];
    bool leftOver = false;
    int v = 0;
    while (width && done < height && !cancelled) {
        if (fresh_ || stackDepth_ > 0 || forwardPrefix_) {
            // The first code, and tables whose strings may still change (an
            // entry built on one not yet defined), go byte by byte.
            v = NextByte(io);
            if (v < 0) break;
            const uint8_t b = static_cast<uint8_t>(v);
            leftOver = put(&b, 1) || stackDepth_ > 0;
            continue;
        }
        int code = GetCode(io);
        if (code < 0) {
            v = -1;
            break;
        }
        if (code == clearCode_) {
            ResetTable();
            firstCode_ = oldCode_ = GetCode(io);
            if (firstCode_ < 0) {
                v = -1;
                break;
            }
            const uint8_t b = static_cast<uint8_t>(firstCode_);
            leftOver = put(&b, 1);
            continue;
        }
        if (code == endCode_) {
            if (!zeroDataBlock_) SkipSubBlocks(io);
            v = -2;
            break;
        }
        // A full table without a clear code ends the data.
        if (nextCode_ >= kMaxCodes) {
            v = -1;
            break;
        }
        // A code not yet in the table stands for the old code's string and
        // that string's first byte.
        const bool notYet = code >= nextCode_;
        int walk = notYet ? oldCode_ : code;
        const UINT32 n = length_[walk] + (notYet ? 1u : 0u);
        uint8_t *out = !clipped && x + n <= width ? line + x : string;
        uint8_t *q = out + length_[walk];
        if (notYet) *q = static_cast<uint8_t>(firstCode_);
        while (walk >= clearCode_) {
            *--q = suffix_[walk];
            walk = prefix_[walk];
        }
        *--q = static_cast<uint8_t>(walk);
        firstCode_ = walk;
        if (oldCode_ >= nextCode_) forwardPrefix_ = true;
        prefix_[nextCode_] = static_cast<uint16_t>(oldCode_ & (kMaxCodes - 1));
        suffix_[nextCode_] = static_cast<uint8_t>(firstCode_);
        length_[nextCode_] = static_cast<uint16_t>(length_[oldCode_ & (kMaxCodes - 1)] + 1);
        ++nextCode_;
        if (nextCode_ >= codeLimit_ && codeLimit_ < kMaxCodes) {
            codeLimit_ *= 2;
            ++codeSize_;
        }
        oldCode_ = code;
        if (out == string) {
            leftOver = put(string, n);
        } else {
            x += n;
            if (x == width) finishRow();
            leftOver = false;
        }
    }
    if (cancelled) {
        error = kErrCancelled;
        return FALSE;
    }
    // A row cut short by the end of the data keeps the pixels it got.
    if (done < height) keep(row, x);
    // One more step takes the decoder to its end code and the data's
    // terminating empty sub-block, unless the last string ran past the image
    // (its next byte is that step).
    if (v >= 0 && !leftOver) NextByte(io);
    return TRUE;
}

// ---- the three reads ----

void *GifReader::ReadFirstImage(CPXIO &io, int *width, int *height, int *transparentIndex, RGBQUAD *palette,
                                UINT32 flags) {
    if (!ReadHeader(io, false, false)) return nullptr;
    ImageDescriptor d;
    if (NextImage(io, d) != Block::Image) {
        error = kErrRead;
        return nullptr;
    }
    const bool dib = (flags & 2) != 0;
    const size_t stride = dib ? DibRowStride(d.width, 8).value_or(0) : d.width;
    const uint32_t headerBytes = dib ? kDibHeaderSize + 1024 : 0;
    OutputImageBuffer out;
    uint8_t *base = AllocReaderOutput(out, {stride, d.height}, headerBytes, error);
    if (!base) return nullptr;
    uint8_t localPlanes[3][256] = {};
    const bool local = (d.packed & 0x80) != 0;
    if (local && !ReadColorTable(io, 1 << ((d.packed & 7) + 1), localPlanes)) {
        error = kErrNotGif;
        return nullptr;
    }
    if (!ReadImageData(io, base + headerBytes, d.width, d.height, stride, (d.packed & 0x40) != 0, flags) &&
        error == kErrNotGif) {
        // A code size that no GIF can have: nothing of the image is usable.
        return nullptr;
    }
    if (width) *width = static_cast<int>(d.width);
    if (height) *height = static_cast<int>(d.height);
    if (transparentIndex) *transparentIndex = transparentFlag_ ? transparentIndex_ : -1;
    RGBQUAD table[256];
    FillPalette(table, local ? localPlanes : globalPlanes_, local || hasGlobalTable_, true);
    if (dib) {
        PutDibInfoHeader(base, d.width, d.height, 8, 256);
        for (int i = 0; i < 256; ++i) PutRgbQuad(base + kDibHeaderSize + 4 * i, table[i]);
    } else if (palette) {
        std::memcpy(palette, table, sizeof(table));
    }
    return out.Release();
}

BOOL GifReader::GetDims(CPXIO &io, int *width, int *height, int *bitsPerPixel, int *transparentIndex,
                        RGBQUAD *palette, BOOL *interlaced) {
    if (!ReadHeader(io, false, true)) return FALSE;
    *width = screenWidth_;
    *height = screenHeight_;
    *bitsPerPixel = (screenPacked_ & 7) + 1;
    BOOL firstInterlaced = FALSE;
    if (is89a_) {
        ImageDescriptor d;
        if (NextImage(io, d) != Block::Image) {
            error = kErrRead;
            return FALSE;
        }
        firstInterlaced = (d.packed & 0x40) ? TRUE : FALSE;
    }
    if (palette) FillPalette(palette, globalPlanes_, hasGlobalTable_, true);
    if (transparentIndex) *transparentIndex = transparentFlag_ ? transparentIndex_ : -1;
    if (interlaced) *interlaced = firstInterlaced;
    return TRUE;
}

BOOL GifReader::ReadAllFrames(CPXIO &io, GifFrameList &list, PX3GifInfo &info) {
    if (!ReadHeader(io, true, false)) return FALSE;
    int index = 0;
    for (;;) {
        ImageDescriptor d;
        Block b = NextImage(io, d);
        if (b == Block::End) {
            error = kErrRead;
            return FALSE;
        }
        if (b == Block::Trailer) break;
        // Only the part of the frame inside the logical screen is kept; a
        // frame wholly outside gets a record of 0 x 0 and no pixel block. A
        // screen of 0 x 0 (some writers leave it unset) bounds nothing.
        const bool screenSet = screenWidth_ > 0 && screenHeight_ > 0;
        UINT32 keepWidth = d.width, keepHeight = d.height;
        if (screenSet) {
            keepWidth = d.left < UINT32(screenWidth_) ? std::min(d.width, UINT32(screenWidth_) - d.left) : 0;
            keepHeight = d.top < UINT32(screenHeight_) ? std::min(d.height, UINT32(screenHeight_) - d.top) : 0;
            if (!keepWidth || !keepHeight) keepWidth = keepHeight = 0;
        }
        auto size = CheckedSize({keepWidth, keepHeight});
        HGLOBAL block = nullptr;
        if (screenSet && !keepWidth) {
            // Nothing to keep: the data is still decoded to reach the next block.
        } else if (!size || !(block = AllocCallerBlock(std::max<uint32_t>(*size, 1)))) {
            error = kErrNoMemory;
            return FALSE;
        }
        uint8_t localPlanes[3][256] = {};
        const bool local = (d.packed & 0x80) != 0;
        if (local && !ReadColorTable(io, 1 << ((d.packed & 7) + 1), localPlanes)) {
            if (block) GlobalFree(block);
            error = kErrNotGif;
            return FALSE;
        }
        if (!ReadImageData(io, static_cast<uint8_t *>(block), d.width, d.height, keepWidth,
                           (d.packed & 0x40) != 0, 0, keepWidth, keepHeight)) {
            if (block) GlobalFree(block);
            if (error == kErrNone) error = kErrNotGif;
            return FALSE;
        }
        GifFrameRecord r;
        r.frameIndex = index++;
        r.pixels = block;
        r.width = static_cast<INT32>(keepWidth);
        r.height = static_cast<INT32>(keepHeight);
        r.left = static_cast<INT32>(d.left);
        r.top = static_cast<INT32>(d.top);
        r.delay = delay_;
        r.disposal = disposal_;
        r.userInput = userInput_;
        r.localPalette = local ? 1 : 0;
        r.transparentIndex = transparentFlag_ ? transparentIndex_ : -1;
        r.interlaced = (d.packed & 0x40) ? 1 : 0;
        FillPalette(r.palette, local ? localPlanes : globalPlanes_, local || hasGlobalTable_, false);
        try {
            list.Frames().push_back(r);
        } catch (...) {
            if (block) GlobalFree(block);
            throw;
        }
    }
    info.frameCount = static_cast<INT32>(list.Frames().size());
    info.screenWidth = screenWidth_;
    info.screenHeight = screenHeight_;
    info.loopCount = loopCount_;
    info.backgroundIndex = backgroundIndex_;
    info.transparentIndex = transparentFlag_ ? transparentIndex_ : -1;
    for (int i = 0; i < 256; ++i) {
        info.palette[i].rgbRed = globalPlanes_[0][i];
        info.palette[i].rgbGreen = globalPlanes_[1][i];
        info.palette[i].rgbBlue = globalPlanes_[2][i];
    }
    return TRUE;
}
