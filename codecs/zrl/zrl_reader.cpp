/*
 * Parses a ZRL source front to back and turns its compressed blocks into rows of the requested
 * output format. OpenHeader must come first, as it sets up the key, the geometry and the palette
 * that later steps use. StartRows then consumes the start chunk and prepares the inflate stream,
 * and ReadRow pulls in a block through ReadBlock whenever the previous one is used up, converting
 * one row per call. They share the read position of io_, so a call out of order would read the
 * wrong chunk. Failures come back as ZrlStatus numbers.
 */
#include "codecs/zrl/zrl_reader.h"

#include "core/byte_order.h"
#include "core/checked_size.h"

#include <cstring>
#include <new>

namespace {
// Deflate's largest expansion is 258 bytes from about two bits (1032 : 1),
// plus the stream's header and trailer.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateRatioSlack = 1024;
}  // namespace

// inflating_ turns true only after inflateInit succeeds, so a reader that stopped at the header
// does not release a stream that was never set up.
ZrlReader::~ZrlReader() {
    if (inflating_) inflateEnd(&stream_);
}

// A length read from the file must fit in what is left of the source; a source
// that cannot tell its size is bounded by the allocation limit alone.
bool ZrlReader::FitsInSource(uint32_t length) {
    UINT32 position = 0, size = 0;
    if (!io_.GetPos(&position) || !io_.GetSize(&size)) return length <= kMaxCallerBlock;
    // Comparing position with size first keeps the unsigned subtraction from wrapping. With size
    // 1000 and position 900, a length of 100 passes and 101 fails.
    return position <= size && length <= size - position;
}

// Reads one chunk: the header and the payload are each deciphered under a
// freshly keyed state. `type` and `length`, when given, are what the layout
// prescribes at this point.
int ZrlReader::ReadChunk(std::optional<uint16_t> type, std::optional<uint32_t> length, uint16_t *typeOut,
                         std::vector<uint8_t> &payload) {
    uint8_t header[kZrlChunkHeaderSize];
    if (!io_.ReadExact(header, sizeof header)) return kZrlReadFailed;
    CipherStateHolder cipher;
    if (!cipher.Reset(digest_.Key(), kZrlDigestSize)) return kZrlNoMemory;
    cipher.Decrypt(header, sizeof header);
    const uint16_t chunkType = ReadLE16(header + 1);
    const uint32_t chunkLength = ReadLE32(header + 3);
    // Checked before the payload is allocated. A wrong password usually ends here at the version
    // chunk, since the deciphered type and length are then unlikely to be 100 and 2.
    if ((type && chunkType != *type) || (length && chunkLength != *length)) return kZrlBadStructure;
    if (typeOut) *typeOut = chunkType;
    if (!FitsInSource(chunkLength)) return kZrlReadFailed;
    try {
        payload.resize(chunkLength);
    } catch (const std::bad_alloc &) {
        return kZrlNoMemory;
    }
    if (chunkLength && !io_.ReadExact(payload.data(), chunkLength)) return kZrlReadFailed;
    if (!cipher.Reset(digest_.Key(), kZrlDigestSize)) return kZrlNoMemory;
    cipher.Decrypt(payload.data(), payload.size());
    return kZrlOk;
}

int ZrlReader::OpenHeader(const char *password) {
    uint8_t magic[4];
    if (!io_.ReadExact(magic, 4)) return kZrlReadFailed;
    const bool ciphered = std::memcmp(magic, kZrlMagicCiphered, 4) == 0;
    if (!ciphered && std::memcmp(magic, kZrlMagicPlain, 4) != 0) return kZrlBadStructure;
    // A password given for a plain file is ignored.
    digest_.FromPassword(ciphered ? password : nullptr);
    // Keyed once here and not reset between blocks, unlike the cipher in ReadChunk, so ReadBlock
    // has to decipher the blocks in file order from the first.
    if (!blockCipher_.Reset(digest_.Key(), kZrlDigestSize)) return kZrlNoMemory;

    std::vector<uint8_t> payload;
    if (int s = ReadChunk(kZrlChunkVersion, 2, nullptr, payload)) return s;
    if (ReadLE16(payload.data()) != kZrlVersion) return kZrlBadVersion;
    if (int s = ReadChunk(kZrlChunkImage, kZrlImagePayload, nullptr, payload)) return s;
    width_ = ReadLE16(payload.data());
    height_ = ReadLE16(payload.data() + 2);
    bytesPerPixel_ = ReadLE16(payload.data() + 4);
    paletteCount_ = ReadLE16(payload.data() + 6);
    if (bytesPerPixel_ < 1 || bytesPerPixel_ > 4) return kZrlBadStructure;
    rowBytes_ = static_cast<uint32_t>(width_) * bytesPerPixel_;
    if (int s = ReadChunk(kZrlChunkPalette, std::nullopt, nullptr, payload)) return s;
    if (bytesPerPixel_ == 1) {
        // The count limit keeps the copy inside palette_. 16 entries need at least 64 payload
        // bytes; extra bytes are ignored.
        if (paletteCount_ > 256 || payload.size() < 4u * paletteCount_) return kZrlBadStructure;
        std::memcpy(palette_, payload.data(), 4u * paletteCount_);
    }
    if (int s = ReadChunk(kZrlChunkTagCount, 2, nullptr, payload)) return s;
    const uint16_t tagCount = ReadLE16(payload.data());
    for (uint16_t i = 0; i < tagCount; ++i) {
        if (int s = ReadChunk(std::nullopt, std::nullopt, nullptr, payload)) return s;
        try {
            tags_.push_back(std::move(payload));
        } catch (const std::bad_alloc &) {
            return kZrlNoMemory;
        }
        payload = {};
    }
    return kZrlOk;
}

// Both format checks come before the chunk is read, so a refused format leaves the source where it
// was and another can be tried. Index output needs one byte per pixel, because wider pixels hold
// no palette index.
int ZrlReader::StartRows(int outputFormat) {
    if (OutputBytes(outputFormat) == 0) return kZrlBadArgument;
    if (outputFormat == kZrlOutIndex && bytesPerPixel_ != 1) return kZrlBadArgument;
    outputFormat_ = outputFormat;
    std::vector<uint8_t> payload;
    if (int s = ReadChunk(kZrlChunkStart, std::nullopt, nullptr, payload)) return s;
    if (inflateInit(&stream_) != Z_OK) return kZrlInflateFailed;
    inflating_ = true;
    return kZrlOk;
}

void ZrlReader::CopyPalette(RGBQUAD *out) const {
    for (int i = 0; i < 256; ++i) {
        out[i].rgbBlue = palette_[i][0];
        out[i].rgbGreen = palette_[i][1];
        out[i].rgbRed = palette_[i][2];
        out[i].rgbReserved = palette_[i][3];
    }
}

int ZrlReader::ReadBlock() {
    std::vector<uint8_t> payload;
    if (int s = ReadChunk(kZrlChunkBlock, kZrlBlockPayload, nullptr, payload)) return s;
    const uint32_t length = ReadLE32(payload.data());
    const uint32_t rows = ReadLE16(payload.data() + 4);
    const unsigned flags = ReadLE16(payload.data() + 6);
    if (rows == 0) return kZrlReaderCipher;
    // A block may not claim rows beyond the image's height.
    if (rows > static_cast<uint32_t>(height_) - rowsInBlocks_) return kZrlBadStructure;
    if (!FitsInSource(length)) return kZrlReadFailed;
    // The added 1 gives inflate room for one byte more than the rows need, so an overlong stream
    // shows itself instead of stopping exactly at rawSize. For 10 rows of 300 bytes, rawSize is
    // 3000 and the output room 3001.
    const auto size = CheckedSize({rows, rowBytes_}, 1);
    if (!size) return kZrlNoMemory;
    const uint32_t rawSize = *size - 1;
    // Deflate cannot expand data more than this; a block claiming more rows
    // than its compressed bytes can hold is damaged, and is refused before its
    // buffer is allocated.
    if (rawSize > uint64_t(length) * kDeflateMaxRatio + kDeflateRatioSlack) return kZrlInflateFailed;
    try {
        // The buffers only grow and are reused, so they may be larger than this block; length and
        // rawSize, not the vector sizes, bound the steps below.
        if (compressed_.size() < length) compressed_.resize(length);
        if (block_.size() < rawSize + 1u) block_.resize(rawSize + 1u);
    } catch (const std::bad_alloc &) {
        return kZrlNoMemory;
    }
    if (length && !io_.ReadExact(compressed_.data(), length)) return kZrlReadFailed;
    blockCipher_.Decrypt(compressed_.data(), length);
    stream_.next_in = compressed_.data();
    stream_.avail_in = length;
    stream_.next_out = block_.data();
    stream_.avail_out = rawSize + 1;
    // The whole input and enough output room are present, so a single Z_FINISH call must reach the
    // stream's end. A block of length 0 fails here.
    const int z = inflate(&stream_, Z_FINISH);
    // A block that inflates to fewer (or more) bytes than its rows is damaged.
    const bool complete = z == Z_STREAM_END && stream_.total_out == rawSize;
    // Readies the stream for the next block, which is a zlib stream of its own. The reset clears
    // total_out, so the completeness test has to come before it.
    inflateReset(&stream_);
    if (!complete) return kZrlInflateFailed;
    ZrlUndoFilters(block_.data(), rows, rowBytes_, bytesPerPixel_, flags);
    // The counters move only once the block has proved complete, so rows of a damaged one are not
    // delivered.
    blockRows_ = rows;
    rowsLeft_ = rows;
    rowsInBlocks_ += rows;
    return kZrlOk;
}

int ZrlReader::ReadRow(BYTE *out) {
    if (!inflating_) return kZrlReaderCipher;
    if (rowsLeft_ == 0)
        if (int s = ReadBlock()) return s;
    // The difference is the index of the next row in the block: with 16 rows and 14 left, row 2 is
    // converted.
    ConvertRow(block_.data() + static_cast<size_t>(blockRows_ - rowsLeft_) * rowBytes_, out);
    --rowsLeft_;
    return kZrlOk;
}

namespace {

// 16-bit output words: alpha flag in bit 15, then 5 bits each of R, G, B.
inline uint16_t Word555(unsigned r, unsigned g, unsigned b, bool alpha) {
    // For r 255, g 128, b 8 with alpha set, the parts are 0x8000, 0x7C00, 0x0200 and 0x0001,
    // giving 0xFE01.
    return static_cast<uint16_t>((alpha ? 0x8000u : 0u) | ((r & 0xF8u) << 7) | ((g & 0xF8u) << 2) | (b >> 3));
}

}  // namespace

void ZrlReader::ConvertRow(const uint8_t *src, BYTE *out) const {
    const uint32_t w = width_;
    // Output format numbers equal their bytes per pixel, so equality means that the stored row
    // already has the wanted layout.
    if (outputFormat_ == bytesPerPixel_) {
        std::memcpy(out, src, rowBytes_);
        return;
    }
    for (uint32_t x = 0; x < w; ++x) {
        unsigned r, g, b, a;
        bool flag;
        switch (bytesPerPixel_) {
        case 1: {
            // palette_ has 256 entries, so no index byte can run past it; one beyond the file's
            // count reads as zeros, that is black with alpha 0.
            const uint8_t *e = palette_[src[x]];
            b = e[0], g = e[1], r = e[2], a = e[3];
            flag = a > 128;
            break;
        }
        case 2: {
            // Each 5-bit channel lands in the top bits of its byte and the low three stay zero, so
            // a full channel of 31 becomes 248, not 255.
            const unsigned word = ReadLE16(src + 2 * x);
            r = (word >> 7) & 0xF8, g = (word >> 2) & 0xF8, b = (word << 3) & 0xF8;
            flag = (word & 0x8000) != 0;
            a = flag ? 255 : 0;
            break;
        }
        case 3:
            r = src[3 * x], g = src[3 * x + 1], b = src[3 * x + 2], a = 255;
            flag = true;
            break;
        default:
            r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = src[4 * x + 3];
            flag = a > 128;
            break;
        }
        switch (outputFormat_) {
        case kZrlOutWord: WriteLE16(out + 2 * x, Word555(r, g, b, flag)); break;
        case kZrlOutRGB:
            out[3 * x] = static_cast<BYTE>(r), out[3 * x + 1] = static_cast<BYTE>(g), out[3 * x + 2] = static_cast<BYTE>(b);
            break;
        default:
            out[4 * x] = static_cast<BYTE>(r), out[4 * x + 1] = static_cast<BYTE>(g), out[4 * x + 2] = static_cast<BYTE>(b),
                    out[4 * x + 3] = static_cast<BYTE>(a);
            break;
        }
    }
}
