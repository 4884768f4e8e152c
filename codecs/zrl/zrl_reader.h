// Reads a ZRL file: the chunks up to the start marker at open, then the blocks
// one at a time as their first row is asked for.
#ifndef PX_CODECS_ZRL_ZRL_READER_H
#define PX_CODECS_ZRL_ZRL_READER_H

#include "codecs/crypto/stream_cipher.h"
#include "codecs/zrl/zrl_format.h"
#include "core/io/cpxio.h"
#include "pexilar_win.h"

#include <optional>
#include <vector>
#include <zlib.h>

class ZrlReader {
public:
    explicit ZrlReader(CPXIO &io) : io_(io) {}
    ~ZrlReader();
    ZrlReader(const ZrlReader &) = delete;
    ZrlReader &operator=(const ZrlReader &) = delete;

    // Reads the magic and every chunk up to the tags (the caller's password
    // is used only for an enciphered file).
    int OpenHeader(const char *password);
    // Sets the output format and reads up to the first block.
    int StartRows(int outputFormat);
    // Delivers the next row in the output format.
    int ReadRow(BYTE *out);

    uint16_t Width() const { return width_; }
    uint16_t Height() const { return height_; }
    uint16_t BytesPerPixel() const { return bytesPerPixel_; }
    uint16_t PaletteCount() const { return paletteCount_; }
    // 256 entries B, G, R, A; zero beyond the file's count.
    void CopyPalette(RGBQUAD *out) const;
    std::vector<std::vector<uint8_t>> &Tags() { return tags_; }
    // Bytes per pixel of an output format (0 for an unknown one).
    static uint32_t OutputBytes(int format) { return format >= 1 && format <= 4 ? static_cast<uint32_t>(format) : 0; }

private:
    int ReadChunk(std::optional<uint16_t> type, std::optional<uint32_t> length, uint16_t *typeOut,
                  std::vector<uint8_t> &payload);
    int ReadBlock();
    bool FitsInSource(uint32_t length);
    void ConvertRow(const uint8_t *src, BYTE *out) const;

    CPXIO &io_;
    uint16_t width_ = 0, height_ = 0, bytesPerPixel_ = 0, paletteCount_ = 0;
    uint8_t palette_[256][4] = {};
    int outputFormat_ = 0;
    uint32_t rowBytes_ = 0;
    ZrlDigest digest_;
    CipherStateHolder blockCipher_;
    std::vector<std::vector<uint8_t>> tags_;
    std::vector<uint8_t> compressed_;
    std::vector<uint8_t> block_;
    uint32_t rowsLeft_ = 0;      // rows of the current block not yet delivered
    uint32_t blockRows_ = 0;
    uint32_t rowsInBlocks_ = 0;  // rows of every block read so far
    z_stream stream_{};
    bool inflating_ = false;
};

#endif
