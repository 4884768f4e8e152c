// Writes a ZRL file: the chunks up to the start marker at open, then one
// filtered, deflated (and, with a password, enciphered) block per
// rows-per-block rows.
#ifndef PX_CODECS_ZRL_ZRL_WRITER_H
#define PX_CODECS_ZRL_ZRL_WRITER_H

#include "codecs/crypto/stream_cipher.h"
#include "codecs/zrl/zrl_format.h"
#include "core/io/cpxio.h"
#include "pexilar_win.h"

#include <vector>
#include <zlib.h>

struct ZrlWriteParams {
    UINT32 width = 0;
    UINT32 height = 0;
    const char *password = nullptr;
    int bytesPerPixel = 0;
    int rowsPerBlock = 0;
    int filterFlags = 0;
    int paletteCount = 0;
    const RGBQUAD *palette = nullptr;
    const BYTE *const *tagData = nullptr;
    const UINT32 *tagLengths = nullptr;
    int tagCount = 0;
};

class ZrlWriter {
public:
    explicit ZrlWriter(CPXIO &io) : io_(io) {}
    ~ZrlWriter();
    ZrlWriter(const ZrlWriter &) = delete;
    ZrlWriter &operator=(const ZrlWriter &) = delete;

    // Checks the parameters and writes everything up to the start marker.
    int Open(const ZrlWriteParams &params);
    // Takes one row of width x bytes-per-pixel bytes.
    int AddRow(const BYTE *row);
    // Writes the last block; kZrlTooFewRows when fewer rows than the height came.
    int Finish();

    uint32_t RowBytes() const { return rowBytes_; }

private:
    int WriteChunk(uint16_t type, const uint8_t *payload, uint32_t length);
    int WriteBytes(const uint8_t *data, uint32_t length);
    int FlushBlock();

    CPXIO &io_;
    uint16_t width_ = 0, height_ = 0, bytesPerPixel_ = 0, paletteCount_ = 0;
    uint16_t rowsPerBlock_ = 1;
    uint16_t filterFlags_ = 0;
    uint32_t rowBytes_ = 0;
    ZrlDigest digest_;
    CipherStateHolder blockCipher_;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> compressed_;
    uint32_t rowsHeld_ = 0;
    uint32_t rowsWritten_ = 0;
    z_stream stream_{};
    bool deflating_ = false;
};

#endif
