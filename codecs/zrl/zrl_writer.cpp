/*
 * Produces a ZRL stream from caller rows. Open validates the parameters, writes the leading chunks
 * and sizes the buffers; AddRow collects rows in raw_, and FlushBlock filters, deflates and
 * enciphers them as one block. Finish has to be called after the last row, because the final block
 * is still held in memory until then. A reader depends on the order of chunks and blocks produced
 * here.
 */
#include "codecs/zrl/zrl_writer.h"

#include "core/byte_order.h"
#include "core/checked_size.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr int kMaxDimension = 65535;  // the image chunk holds 16-bit fields
constexpr int kDeflateLevel = 9;
}  // namespace

ZrlWriter::~ZrlWriter() {
    if (deflating_) deflateEnd(&stream_);
}

int ZrlWriter::WriteBytes(const uint8_t *data, uint32_t length) {
    if (length == 0) return kZrlOk;
    return io_.Write(data, length) ? kZrlOk : kZrlWriteFailed;
}

// Header and payload are enciphered as two buffers, each under a freshly keyed
// state, so a reader can take any chunk by itself.
int ZrlWriter::WriteChunk(uint16_t type, const uint8_t *payload, uint32_t length) {
    uint8_t header[kZrlChunkHeaderSize];
    header[0] = static_cast<uint8_t>(std::rand() % 256);  // filler, ignored by readers
    WriteLE16(header + 1, type);
    WriteLE32(header + 3, length);
    std::vector<uint8_t> copy;
    try {
        // Enciphering works in place, so it is done on a copy and the caller's tag data stays
        // unchanged.
        copy.assign(payload, payload + length);
    } catch (const std::bad_alloc &) {
        return kZrlNoMemory;
    }
    CipherStateHolder cipher;
    if (!cipher.Reset(digest_.Key(), kZrlDigestSize)) return kZrlNoMemory;
    cipher.Encrypt(header, sizeof header);
    if (!cipher.Reset(digest_.Key(), kZrlDigestSize)) return kZrlNoMemory;
    cipher.Encrypt(copy.data(), copy.size());
    // Nothing is written until both buffers are enciphered, so running out of memory leaves no
    // half chunk in the output.
    if (int s = WriteBytes(header, sizeof header)) return s;
    return WriteBytes(copy.data(), length);
}

int ZrlWriter::Open(const ZrlWriteParams &p) {
    // All parameters are checked before the first byte is written, so a bad argument leaves the
    // output untouched.
    if (p.bytesPerPixel < 1 || p.bytesPerPixel > 4 || p.filterFlags < 0 || p.filterFlags > static_cast<int>(kZrlFilterAll) ||
        p.paletteCount < 0 || p.paletteCount > 256 || p.rowsPerBlock < 0 || p.tagCount < 0 || p.tagCount > kMaxDimension ||
        p.width > kMaxDimension || p.height > kMaxDimension)
        return kZrlBadArgument;
    const bool indexed = p.bytesPerPixel == 1;
    // Only an indexed image stores its palette, so only it needs one.
    if (indexed && p.paletteCount > 0 && !p.palette) return kZrlBadArgument;
    if (p.tagCount > 0 && (!p.tagData || !p.tagLengths)) return kZrlBadArgument;
    for (int i = 0; i < p.tagCount; ++i)
        if (p.tagLengths[i] > 0 && !p.tagData[i]) return kZrlBadArgument;

    width_ = static_cast<uint16_t>(p.width);
    height_ = static_cast<uint16_t>(p.height);
    bytesPerPixel_ = static_cast<uint16_t>(p.bytesPerPixel);
    paletteCount_ = static_cast<uint16_t>(p.paletteCount);
    filterFlags_ = static_cast<uint16_t>(p.filterFlags);
    // A request of 0 rows per block becomes 1, and 100000 becomes 65535, the most that the block
    // chunk's 16-bit row field can hold.
    rowsPerBlock_ = static_cast<uint16_t>(std::clamp(p.rowsPerBlock, 1, kMaxDimension));
    rowBytes_ = static_cast<uint32_t>(width_) * bytesPerPixel_;

    digest_.FromPassword(p.password);
    // This state serves the block data alone and is not keyed again between blocks, so the reader
    // must decipher them in the same sequence. The digest has to be ready first, as WriteChunk
    // uses its key too.
    if (!blockCipher_.Reset(digest_.Key(), kZrlDigestSize)) return kZrlNoMemory;

    if (int s = WriteBytes(digest_.flag ? kZrlMagicCiphered : kZrlMagicPlain, 4)) return s;
    uint8_t payload[kZrlImagePayload];
    WriteLE16(payload, kZrlVersion);
    if (int s = WriteChunk(kZrlChunkVersion, payload, 2)) return s;
    WriteLE16(payload, width_);
    WriteLE16(payload + 2, height_);
    WriteLE16(payload + 4, bytesPerPixel_);
    WriteLE16(payload + 6, paletteCount_);
    if (int s = WriteChunk(kZrlChunkImage, payload, kZrlImagePayload)) return s;
    // The caller's RGBQUADs are stored as they are: B, G, R, and the fourth
    // byte taken as alpha.
    uint8_t palette[256 * 4] = {};
    // Wider pixels still get a palette chunk, but an empty one, because the reader expects it at
    // this place whatever the pixel size.
    const uint32_t paletteBytes = indexed ? 4u * paletteCount_ : 0;
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        palette[4 * i] = p.palette[i].rgbBlue;
        palette[4 * i + 1] = p.palette[i].rgbGreen;
        palette[4 * i + 2] = p.palette[i].rgbRed;
        palette[4 * i + 3] = p.palette[i].rgbReserved;
    }
    if (int s = WriteChunk(kZrlChunkPalette, palette, paletteBytes)) return s;
    WriteLE16(payload, static_cast<uint16_t>(p.tagCount));
    if (int s = WriteChunk(kZrlChunkTagCount, payload, 2)) return s;
    for (int i = 0; i < p.tagCount; ++i)
        if (int s = WriteChunk(kZrlChunkTag, p.tagData[i], p.tagLengths[i])) return s;

    if (digest_.flag && !blockCipher_.HasState()) return kZrlWriterCipher;
    payload[0] = 0;
    if (int s = WriteChunk(kZrlChunkStart, payload, 1)) return s;
    if (deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return kZrlDeflateFailed;
    deflating_ = true;
    // The block buffer never needs more rows than the image has.
    const uint32_t bufferRows = std::min<uint32_t>(rowsPerBlock_, std::max<uint32_t>(height_, 1));
    // With height 10 and 64 rows per block, 10 rows are allocated. Height 0 still reserves one
    // row.
    const auto rawSize = CheckedSize({rowBytes_, bufferRows});
    if (!rawSize) return kZrlNoMemory;
    try {
        raw_.resize(*rawSize);
        // deflateBound needs the initialised stream, and is asked for the largest block, so each
        // later block can be deflated in a single call.
        compressed_.resize(deflateBound(&stream_, *rawSize));
    } catch (const std::bad_alloc &) {
        return kZrlNoMemory;
    }
    return kZrlOk;
}

int ZrlWriter::AddRow(const BYTE *row) {
    // Rows beyond the height are not stored. Before Open the height is 0, so a row is turned away
    // then as well.
    if (rowsWritten_ + rowsHeld_ >= height_) return kZrlRowIgnored;
    int status = kZrlOk;
    // A full block is written only when the next row arrives. With height 10 and 4 rows per block,
    // the fifth and ninth rows trigger a flush and Finish writes the last 2.
    if (rowsHeld_ >= rowsPerBlock_) status = FlushBlock();
    if (status != kZrlOk) return status;
    std::memcpy(raw_.data() + static_cast<size_t>(rowsHeld_) * rowBytes_, row, rowBytes_);
    ++rowsHeld_;
    return kZrlOk;
}

int ZrlWriter::FlushBlock() {
    const uint32_t rows = std::min<uint32_t>(rowsHeld_, height_ - rowsWritten_);
    if (rows == 0) return kZrlOk;
    // The filters overwrite raw_, so the original rows are gone after this step.
    ZrlApplyFilters(raw_.data(), rows, rowBytes_, bytesPerPixel_, filterFlags_);
    stream_.next_in = raw_.data();
    // Cannot overflow: rows never exceeds the row count that raw_ was sized for through
    // CheckedSize.
    stream_.avail_in = rows * rowBytes_;
    stream_.next_out = compressed_.data();
    stream_.avail_out = static_cast<uInt>(compressed_.size());
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return kZrlDeflateFailed;
    const uint32_t length = static_cast<uint32_t>(compressed_.size() - stream_.avail_out);
    uint8_t payload[kZrlBlockPayload];
    WriteLE32(payload, length);
    WriteLE16(payload + 4, static_cast<uint16_t>(rows));
    WriteLE16(payload + 6, filterFlags_);
    // The block chunk goes out ahead of the data, since the reader needs its length and row count
    // to take in what follows.
    if (int s = WriteChunk(kZrlChunkBlock, payload, kZrlBlockPayload)) return s;
    blockCipher_.Encrypt(compressed_.data(), length);
    if (int s = WriteBytes(compressed_.data(), length)) return s;
    // Keeps the stream's memory but starts a new zlib stream, so each block inflates without the
    // data of earlier ones.
    deflateReset(&stream_);
    rowsWritten_ += rows;
    rowsHeld_ = 0;
    return kZrlOk;
}

int ZrlWriter::Finish() {
    int status = FlushBlock();
    // The stream is released even when the flush failed, and clearing the flag keeps the
    // destructor from ending it a second time.
    if (deflating_) deflateEnd(&stream_);
    deflating_ = false;
    // Rows that did arrive have been written by now; only the status reports the shortfall. An
    // earlier error takes precedence.
    if (status == kZrlOk && rowsWritten_ != height_) status = kZrlTooFewRows;
    return status;
}
