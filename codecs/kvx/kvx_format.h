// The KVX layout shared by the writer and the reader. Offsets from the start
// of the file, numbers little-endian:
//   0    "KVX"                          plain
//   3    the 128-byte identifier         plain
//   131  the 80-byte header              Blowfish-ECB
//   211  palette (4 x count: R,G,B,x)    ECB, one buffer, pixel type 1 only
//        tag records                     ECB, prefix and data apart
//        one row record per row          by the header's cipher mode
// A record is an 8-byte prefix and data padded to a multiple of 8, so the
// block ciphers never meet a partial block.
#ifndef PX_CODECS_KVX_KVX_FORMAT_H
#define PX_CODECS_KVX_KVX_FORMAT_H

#include <cstdint>

inline constexpr uint8_t kKvxMagic[3] = {'K', 'V', 'X'};
inline constexpr unsigned kKvxMagicSize = 3;
inline constexpr unsigned kKvxHeaderSize = 80;
inline constexpr unsigned kKvxPrefixSize = 8;
inline constexpr unsigned kKvxInfoSize = 32;
inline constexpr unsigned kKvxTagNameSize = 4;
inline constexpr unsigned kKvxMaxDimension = 65535;  // 16-bit header fields

// Header fields (offsets within the deciphered 80 bytes).
enum KvxHeaderOffset : unsigned {
    kKvxOffHeaderLength = 0,
    kKvxOffWidth = 2,
    kKvxOffHeight = 4,
    kKvxOffPixelType = 6,
    kKvxOffPaletteCount = 8,
    kKvxOffMode = 10,
    kKvxOffReserved = 11,
    kKvxOffDay = 12,
    kKvxOffMonth = 13,
    kKvxOffYear = 14,
    kKvxOffInfo1 = 16,
    kKvxOffInfo2 = 48,
};

// Pixel types: bytes of a pixel in a raw row.
enum KvxPixelType : int {
    kKvxIndexed = 1,  // palette index
    kKvx555 = 2,      // little-endian word, R bits 10-14, G 5-9, B 0-4
    kKvxRGB = 3,
};

// The padded length of n bytes: n rounded up to a multiple of 8.
inline uint64_t KvxPadded(uint64_t n) { return (n + 7) / 8 * 8; }

// The codec's own status numbers; KvxCodec::MapStatus gives the API error of each.
enum KvxStatus : int {
    kKvxOk = 0,
    kKvxNoMemory = 1,
    kKvxReadFailed = 3,
    kKvxWriteFailed = 4,
    kKvxBadArgument = 5,
    kKvxBadHeader = 50,
    kKvxNotKvx = 51,
    kKvxDeflateFailed = 52,
    kKvxInflateFailed = 53,
};

#endif
