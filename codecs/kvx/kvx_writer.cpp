/*
 * Produces the byte layout that KvxReader consumes, front to back and without seeking. Open first
 * validates the parameters and adds up the header length, then writes magic, identifier, header,
 * palette and tags, and last prepares the record buffer and deflater that WriteRow uses. WriteRow
 * compresses a row as a stream of its own and hands it to WriteRecord, which also serves the tags.
 * The key and mode set in Open stay in the object for the rows. A failure midway leaves the bytes
 * already written in place.
 */
#include "codecs/kvx/kvx_writer.h"

#include "codecs/crypto/kvx_cipher.h"
#include "core/byte_order.h"

#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr int kDeflateLevel = 9;

// Day, month and year of writing, in local time.
void StoreDate(uint8_t *header) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    header[kKvxOffDay] = static_cast<uint8_t>(local.tm_mday);
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    header[kKvxOffMonth] = static_cast<uint8_t>(local.tm_mon + 1);
    WriteLE16(header + kKvxOffYear, static_cast<uint16_t>(local.tm_year + 1900));
}

// At most 32 characters, zero-padded; a 32-character text has no terminator.
void StoreInfo(uint8_t *field, const std::string &text) {
    std::memset(field, 0, kKvxInfoSize);
    std::memcpy(field, text.data(), text.size() < kKvxInfoSize ? text.size() : kKvxInfoSize);
}

}  // namespace

KvxWriter::~KvxWriter() {
    if (deflating_) deflateEnd(&stream_);
}

// Enciphers the prefix and the data as two separate buffers, then writes both.
int KvxWriter::WriteRecord(uint8_t *prefix, uint8_t *data, uint32_t length, bool rowRecord) {
    // Encryption is in place, so both buffers hold ciphertext afterwards. `length` must be a
    // multiple of 8, which the callers get from KvxPadded.
    const bool ok = rowRecord ? KvxEncipher(mode_, prefix, kKvxPrefixSize, key_) &&
                                    KvxEncipher(mode_, data, length, key_)
                              : KvxBlockEncryptECB(prefix, kKvxPrefixSize, key_) &&
                                    KvxBlockEncryptECB(data, length, key_);
    if (!ok) return kKvxNoMemory;
    if (!io_.Write(prefix, kKvxPrefixSize)) return kKvxWriteFailed;
    return length == 0 || io_.Write(data, length) ? kKvxOk : kKvxWriteFailed;
}

int KvxWriter::Open(const KvxKey &key, const KvxWriteParams &p, const KvxThreadSettings &settings) {
    // The checks down to the header length run before the first Write, so a refusal there leaves
    // the destination untouched.
    if (p.mode < kKvxModeFirst || p.mode > kKvxModeLast || p.width > kKvxMaxDimension ||
        p.height > kKvxMaxDimension)
        return kKvxBadArgument;
    if (p.pixelType < kKvxIndexed || p.pixelType > kKvxRGB) return kKvxBadArgument;
    const bool indexed = p.pixelType == kKvxIndexed;
    if (indexed && !p.palette) return kKvxBadArgument;
    key_ = key;
    mode_ = p.mode;
    height_ = static_cast<uint16_t>(p.height);

    // An indexed file always stores all 256 entries.
    const uint32_t paletteCount = indexed ? 256 : 0;
    uint64_t headerLength = kKvxHeaderSize + 4ull * paletteCount;
    for (int i = 0; i < settings.outputTags.Count(); ++i) {
        const CFileDataTag *tag = settings.outputTags.At(i);
        // Empty tags are left out here and in the writing loop below; the two must agree or the
        // stored length would be wrong. With a palette and one 10-byte tag it is 80 + 1024 + 8 +
        // 16 = 1128.
        if (tag->data.Size() > 0) headerLength += kKvxPrefixSize + KvxPadded(static_cast<uint64_t>(tag->data.Size()));
    }
    // The header length field is 16 bits wide: tags beyond it would make a
    // file that no reader can parse.
    if (headerLength > 0xFFFF) return kKvxBadArgument;

    if (!io_.Write(kKvxMagic, kKvxMagicSize) || !io_.Write(settings.outputId, kKvxIdBytes)) return kKvxWriteFailed;
    uint8_t header[kKvxHeaderSize] = {};
    WriteLE16(header + kKvxOffHeaderLength, static_cast<uint16_t>(headerLength));
    WriteLE16(header + kKvxOffWidth, static_cast<uint16_t>(p.width));
    WriteLE16(header + kKvxOffHeight, height_);
    WriteLE16(header + kKvxOffPixelType, static_cast<uint16_t>(p.pixelType));
    WriteLE16(header + kKvxOffPaletteCount, static_cast<uint16_t>(paletteCount));
    header[kKvxOffMode] = static_cast<uint8_t>(mode_);
    StoreDate(header);
    StoreInfo(header + kKvxOffInfo1, settings.outputInfo1);
    StoreInfo(header + kKvxOffInfo2, settings.outputInfo2);
    if (!KvxBlockEncryptECB(header, kKvxHeaderSize, key_)) return kKvxNoMemory;
    if (!io_.Write(header, kKvxHeaderSize)) return kKvxWriteFailed;

    if (indexed) {
        uint8_t palette[256 * 4] = {};
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = p.palette[i].rgbRed;
            palette[4 * i + 1] = p.palette[i].rgbGreen;
            palette[4 * i + 2] = p.palette[i].rgbBlue;
        }
        if (!KvxBlockEncryptECB(palette, sizeof palette, key_)) return kKvxNoMemory;
        if (!io_.Write(palette, sizeof palette)) return kKvxWriteFailed;
    }

    for (int i = 0; i < settings.outputTags.Count(); ++i) {
        const CFileDataTag *tag = settings.outputTags.At(i);
        if (tag->data.Size() <= 0) continue;
        const uint32_t length = static_cast<uint32_t>(tag->data.Size());
        const uint32_t padded = static_cast<uint32_t>(KvxPadded(length));
        std::vector<uint8_t> data;
        try {
            data.assign(padded, 0);
        } catch (const std::bad_alloc &) {
            return kKvxNoMemory;
        }
        std::memcpy(data.data(), tag->data.Data(), length);
        uint8_t prefix[kKvxPrefixSize] = {};
        std::memcpy(prefix, tag->text.data(), tag->text.size() < kKvxTagNameSize ? tag->text.size() : kKvxTagNameSize);
        // The prefix carries the padded length, so a 10-byte tag reads back as 16 bytes ending in
        // zeros.
        WriteLE32(prefix + 4, padded);
        if (int s = WriteRecord(prefix, data.data(), padded, false)) return s;
    }

    rawBytes_ = static_cast<uint32_t>(p.pixelType) * p.width;
    try {
        // Twice the raw row is also the most the reader accepts for a record.
        record_.resize(2 * static_cast<size_t>(rawBytes_));
    } catch (const std::bad_alloc &) {
        return kKvxNoMemory;
    }
    if (deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return kKvxBadArgument;
    // From here on the destructor has a deflater to release.
    deflating_ = true;
    return kKvxOk;
}

int KvxWriter::WriteRow(UINT32 index, const BYTE *row) {
    // The index is range-checked but not stored, so rows must arrive in file order.
    if (index >= height_) return kKvxBadArgument;
    std::fill(record_.begin(), record_.end(), 0);  // the padding bytes
    stream_.next_in = const_cast<BYTE *>(row);
    stream_.avail_in = rawBytes_;
    stream_.next_out = record_.data();
    stream_.avail_out = static_cast<uInt>(record_.size());
    const int z = deflate(&stream_, Z_FINISH);
    // deflateReset clears total_out, so the length is taken first.
    const uint32_t compressed = static_cast<uint32_t>(stream_.total_out);
    // Reset even after a failure, so that the next row is a fresh stream.
    deflateReset(&stream_);
    if (z != Z_STREAM_END) return kKvxDeflateFailed;
    const uint64_t padded = KvxPadded(compressed);
    // The buffer need not be a multiple of 8: for 15 raw bytes it holds 30, and 26 compressed
    // bytes would pad to 32 and are refused.
    if (padded > record_.size()) return kKvxWriteFailed;
    uint8_t prefix[kKvxPrefixSize];
    // The reader needs both lengths: the padded one to read and decipher, the compressed one to
    // feed the inflater.
    WriteLE32(prefix, compressed);
    WriteLE32(prefix + 4, static_cast<uint32_t>(padded));
    return WriteRecord(prefix, record_.data(), static_cast<uint32_t>(padded), true);
}
