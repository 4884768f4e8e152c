// Reads a KVX file: magic, identifier, header, palette and tags at open, then
// one row record at a time.
#ifndef PX_CODECS_KVX_KVX_READER_H
#define PX_CODECS_KVX_KVX_READER_H

#include "codecs/crypto/kvx_key.h"
#include "codecs/kvx/kvx_format.h"
#include "codecs/kvx/kvx_id.h"
#include "core/io/cpxio.h"
#include "pexilar_win.h"

#include <string>
#include <vector>
#include <zlib.h>

struct KvxTagRecord {
    char id[kKvxTagNameSize + 1] = {};
    std::vector<uint8_t> data;  // as stored: padded to a multiple of 8
};

class KvxReader {
public:
    explicit KvxReader(CPXIO &io) : io_(io) {}
    ~KvxReader();
    KvxReader(const KvxReader &) = delete;
    KvxReader &operator=(const KvxReader &) = delete;

    // The magic and the identifier only (no key needed).
    int ReadId();
    // Everything up to the first row record, and the row buffers.
    int Open(const KvxKey &key);
    // Reads, deciphers and inflates the next row record, then converts it:
    // palette indices when deliverIndices is set (pixel type 1 only), else
    // R,G,B.
    int ReadRow(BYTE *out);
    bool deliverIndices = false;

    const uint8_t *Id() const { return id_.Bytes(); }
    uint16_t Width() const { return width_; }
    uint16_t Height() const { return height_; }
    int PixelType() const { return pixelType_; }
    uint16_t PaletteCount() const { return paletteCount_; }
    const std::string &Info1() const { return info1_; }
    const std::string &Info2() const { return info2_; }
    std::vector<KvxTagRecord> &Tags() { return tags_; }
    // Blue, green and red of every entry from the file's palette (zero past
    // its count); the fourth bytes stay as the caller had them.
    void FillPalette(RGBQUAD *palette) const;

private:
    int ReadTags(uint32_t area);
    // The next record, deciphered and inflated into the raw row.
    int ReadRowRecord();
    // The raw row as delivered: indices, or R,G,B through the palette or
    // widened from 5-5-5.
    void ConvertRow(BYTE *out) const;
    bool Decipher(uint8_t *data, size_t length, bool rowRecord);

    CPXIO &io_;
    KvxKey key_;
    KvxIdObject id_;
    uint16_t headerLength_ = 0, width_ = 0, height_ = 0, paletteCount_ = 0;
    int pixelType_ = 0;
    int mode_ = 0;
    uint8_t palette_[256][4] = {};
    std::string info1_, info2_;
    std::vector<KvxTagRecord> tags_;
    uint32_t rawBytes_ = 0;
    std::vector<uint8_t> raw_;
    std::vector<uint8_t> record_;
    z_stream stream_{};
    bool inflating_ = false;
};

#endif
