/*
 * Turns a KVX stream into rows in two stages. Open takes the plain magic and identifier through
 * ReadId, deciphers header, palette and tags in stored order, then starts the inflater and sizes
 * the buffers. ReadRow needs an Open that returned kKvxOk; it fetches one record, inflates it into
 * raw_ and converts it for the caller. The key and cipher mode kept in the object serve the rows
 * too, and rows come out in file order because nothing here seeks.
 */
#include "codecs/kvx/kvx_reader.h"

#include "codecs/crypto/kvx_cipher.h"
#include "core/byte_order.h"
#include "core/checked_size.h"

#include <cstring>
#include <new>

KvxReader::~KvxReader() {
    // Open can return before inflateInit has run, so the flag keeps inflateEnd off a stream that
    // was never set up.
    if (inflating_) inflateEnd(&stream_);
}

// The header, palette and tags are always Blowfish-ECB; row records follow
// the header's mode.
bool KvxReader::Decipher(uint8_t *data, size_t length, bool rowRecord) {
    return rowRecord ? KvxDecipher(mode_, data, length, key_) : KvxBlockDecryptECB(data, length, key_);
}

int KvxReader::ReadId() {
    uint8_t magic[kKvxMagicSize];
    if (!io_.ReadExact(magic, kKvxMagicSize)) return kKvxReadFailed;
    if (std::memcmp(magic, kKvxMagic, kKvxMagicSize) != 0) return kKvxNotKvx;
    return io_.ReadExact(id_.Data(), kKvxIdBytes) ? kKvxOk : kKvxReadFailed;
}

int KvxReader::Open(const KvxKey &key) {
    key_ = key;
    if (int s = ReadId()) return s;
    uint8_t header[kKvxHeaderSize];
    if (!io_.ReadExact(header, kKvxHeaderSize)) return kKvxReadFailed;
    if (!Decipher(header, kKvxHeaderSize, false)) return kKvxNoMemory;
    headerLength_ = ReadLE16(header + kKvxOffHeaderLength);
    width_ = ReadLE16(header + kKvxOffWidth);
    height_ = ReadLE16(header + kKvxOffHeight);
    pixelType_ = ReadLE16(header + kKvxOffPixelType);
    paletteCount_ = ReadLE16(header + kKvxOffPaletteCount);
    mode_ = header[kKvxOffMode];
    if (mode_ < kKvxModeFirst || mode_ > kKvxModeLast) return kKvxBadHeader;
    info1_.assign(reinterpret_cast<const char *>(header + kKvxOffInfo1), kKvxInfoSize);
    info2_.assign(reinterpret_cast<const char *>(header + kKvxOffInfo2), kKvxInfoSize);
    // Cuts each text at its first zero byte; a text that fills all 32 bytes keeps its length,
    // since c_str() supplies the terminator the field lacks.
    info1_.resize(std::strlen(info1_.c_str()));
    info2_.resize(std::strlen(info2_.c_str()));
    if (pixelType_ < kKvxIndexed || pixelType_ > kKvxRGB) return kKvxBadHeader;

    uint32_t paletteBytes = 0;
    if (pixelType_ == kKvxIndexed) {
        // Four bytes an entry make whole 8-byte cipher blocks only when the count is even: 3
        // entries would be 12 bytes, one and a half blocks.
        if (paletteCount_ % 2) return kKvxReadFailed;
        if (paletteCount_ > 256) return kKvxBadHeader;
        paletteBytes = 4u * paletteCount_;
        if (paletteBytes && !io_.ReadExact(palette_, paletteBytes)) return kKvxReadFailed;
        if (!Decipher(&palette_[0][0], paletteBytes, false)) return kKvxNoMemory;
    }
    // The stored header length covers header, palette and tags together: 1128 with 256 palette
    // entries leaves 1128 - 80 - 1024 = 24 bytes of tags.
    if (headerLength_ > kKvxHeaderSize + paletteBytes)
        if (int s = ReadTags(headerLength_ - kKvxHeaderSize - paletteBytes)) return s;

    rawBytes_ = static_cast<uint32_t>(pixelType_) * width_;
    if (inflateInit(&stream_) != Z_OK) return kKvxInflateFailed;
    inflating_ = true;
    try {
        raw_.resize(rawBytes_);
        // The format bounds a record by twice the raw row.
        record_.resize(2 * static_cast<size_t>(rawBytes_));
    } catch (const std::bad_alloc &) {
        return kKvxNoMemory;
    }
    return kKvxOk;
}

// The tag area is at most 65535 bytes (the header length is 16-bit), so
// nothing here allocates more than that.
int KvxReader::ReadTags(uint32_t area) {
    // Prefixes and padded data are both multiples of 8, so an area that starts as one reaches
    // exactly zero, and the next read begins at the first row record.
    if (area % 8) return kKvxReadFailed;
    while (area >= kKvxPrefixSize) {
        uint8_t prefix[kKvxPrefixSize];
        if (!io_.ReadExact(prefix, kKvxPrefixSize)) return kKvxReadFailed;
        if (!Decipher(prefix, kKvxPrefixSize, false)) return kKvxNoMemory;
        area -= kKvxPrefixSize;
        const uint32_t padded = ReadLE32(prefix + 4);
        if (padded % 8 || padded > area) return kKvxReadFailed;
        KvxTagRecord tag;
        std::memcpy(tag.id, prefix, kKvxTagNameSize);
        try {
            tag.data.resize(padded);
        } catch (const std::bad_alloc &) {
            return kKvxNoMemory;
        }
        if (padded && !io_.ReadExact(tag.data.data(), padded)) return kKvxReadFailed;
        if (!Decipher(tag.data.data(), padded, false)) return kKvxNoMemory;
        try {
            tags_.push_back(std::move(tag));
        } catch (const std::bad_alloc &) {
            return kKvxNoMemory;
        }
        area -= padded;
    }
    return kKvxOk;
}

void KvxReader::FillPalette(RGBQUAD *palette) const {
    for (int i = 0; i < 256; ++i) {
        palette[i].rgbRed = palette_[i][0];
        palette[i].rgbGreen = palette_[i][1];
        palette[i].rgbBlue = palette_[i][2];
    }
}

int KvxReader::ReadRow(BYTE *out) {
    const int status = ReadRowRecord();
    if (status == kKvxOk) ConvertRow(out);
    return status;
}

int KvxReader::ReadRowRecord() {
    uint8_t prefix[kKvxPrefixSize];
    if (!io_.ReadExact(prefix, kKvxPrefixSize)) return kKvxReadFailed;
    if (!Decipher(prefix, kKvxPrefixSize, true)) return kKvxNoMemory;
    const uint32_t compressed = ReadLE32(prefix);
    const uint32_t padded = ReadLE32(prefix + 4);
    if (padded > record_.size() || compressed > padded || padded % 8) return kKvxReadFailed;
    if (padded && !io_.ReadExact(record_.data(), padded)) return kKvxReadFailed;
    if (!Decipher(record_.data(), padded, true)) return kKvxNoMemory;
    stream_.next_in = record_.data();
    // Only the compressed bytes go to the inflater, not the padding: 13 of a 16-byte record, say.
    stream_.avail_in = compressed;
    stream_.next_out = raw_.data();
    stream_.avail_out = rawBytes_;
    const int z = inflate(&stream_, Z_FINISH);
    // A row that inflates to fewer bytes than the raw row is damaged.
    const bool complete = z == Z_STREAM_END && stream_.total_out == rawBytes_;
    // Each row is a zlib stream of its own. The reset also clears total_out, so the length test
    // has to come first.
    inflateReset(&stream_);
    return complete ? kKvxOk : kKvxInflateFailed;
}

void KvxReader::ConvertRow(BYTE *out) const {
    const uint8_t *raw = raw_.data();
    // These rows already have the delivered layout, so rawBytes_ bytes go out; the other cases
    // write 3 bytes a pixel, which `out` must hold.
    if (pixelType_ == kKvxRGB || (deliverIndices && pixelType_ == kKvxIndexed)) {
        std::memcpy(out, raw, rawBytes_);
        return;
    }
    for (uint32_t x = 0; x < width_; ++x, out += 3) {
        if (pixelType_ == kKvxIndexed) {
            const uint8_t *entry = palette_[raw[x]];
            out[0] = entry[0], out[1] = entry[1], out[2] = entry[2];
        } else {
            // 5-bit channels widen with their low three bits set.
            const unsigned w = ReadLE16(raw + 2 * x);
            // 31 becomes 255 and 0 becomes 7, so the darkest value delivered is 7, not 0.
            out[0] = static_cast<BYTE>((((w >> 10) & 31) << 3) | 7);
            out[1] = static_cast<BYTE>((((w >> 5) & 31) << 3) | 7);
            out[2] = static_cast<BYTE>(((w & 31) << 3) | 7);
        }
    }
}
