// The ZRL layout shared by the writer and the reader: a 4-byte magic, typed
// chunks (7-byte header: filler byte, 16-bit type, 32-bit payload length, all
// little-endian), then blocks of rows, each filtered by optional byte
// predictors and compressed as one zlib stream.
#ifndef PX_CODECS_ZRL_ZRL_FORMAT_H
#define PX_CODECS_ZRL_ZRL_FORMAT_H

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kZrlMagicPlain[4] = {'Z', 'R', 'L', 'U'};
inline constexpr uint8_t kZrlMagicCiphered[4] = {'Z', 'R', 'L', 1};

inline constexpr unsigned kZrlChunkHeaderSize = 7;
enum ZrlChunkType : uint16_t {
    kZrlChunkVersion = 100,
    kZrlChunkImage = 101,
    kZrlChunkTagCount = 102,
    kZrlChunkStart = 103,
    kZrlChunkPalette = 104,
    kZrlChunkTag = 105,
    kZrlChunkBlock = 106,
};
inline constexpr uint16_t kZrlVersion = 1;
inline constexpr uint32_t kZrlImagePayload = 8;  // width, height, bytes per pixel, palette count
inline constexpr uint32_t kZrlBlockPayload = 8;  // compressed length, rows, filter flags

// Filter flags, applied in this order and undone in the reverse one.
enum ZrlFilter : unsigned {
    kZrlFilterSub = 1,
    kZrlFilterUp = 2,
    kZrlFilterPaeth = 4,
    kZrlFilterAll = 7,
};

// Output formats of the reader.
enum ZrlOutput : int {
    kZrlOutIndex = 1,
    kZrlOutWord = 2,
    kZrlOutRGB = 3,
    kZrlOutRGBA = 4,
};

// The codec's own status numbers; ZrlCodec::MapStatus gives the API error of each.
enum ZrlStatus : int {
    kZrlOk = 0,
    kZrlBadArgument = 1,
    kZrlCannotOpen = 2,
    kZrlBadStructure = 3,
    kZrlReadFailed = 4,
    kZrlWriteFailed = 5,
    kZrlReaderCipher = 6,
    kZrlWriterCipher = 7,
    kZrlInflateFailed = 8,
    kZrlDeflateFailed = 9,
    kZrlNotIndexed = 10,
    kZrlBadVersion = 11,
    kZrlTooFewRows = 13,
    kZrlNoMemory = 14,
    kZrlRowIgnored = 15,
};

// The 32-byte key a password turns into; flag 0 (null or empty password)
// means nothing is enciphered.
struct ZrlDigest {
    uint8_t flag = 0;
    uint8_t bytes[32] = {};
    ~ZrlDigest();
    void FromPassword(const char *password);
    const uint8_t *Key() const { return flag ? bytes : nullptr; }
};
inline constexpr unsigned kZrlDigestSize = 32;

// Applies the filters of `flags` to a block of `rows` rows of `rowBytes`
// bytes in place (each filter reads the output of the one before it, never
// the previous block), and undoes them.
void ZrlApplyFilters(uint8_t *block, uint32_t rows, uint32_t rowBytes, uint32_t bytesPerPixel, unsigned flags);
void ZrlUndoFilters(uint8_t *block, uint32_t rows, uint32_t rowBytes, uint32_t bytesPerPixel, unsigned flags);

#endif
