// Writes a KVX file: everything up to the first row record at open, then one
// compressed, enciphered record per row.
#ifndef PX_CODECS_KVX_KVX_WRITER_H
#define PX_CODECS_KVX_KVX_WRITER_H

#include "codecs/crypto/kvx_key.h"
#include "codecs/kvx/kvx_format.h"
#include "codecs/kvx/kvx_id.h"
#include "core/io/cpxio.h"
#include "core/settings.h"
#include "pexilar_win.h"

#include <vector>
#include <zlib.h>

struct KvxWriteParams {
    UINT32 width = 0;
    UINT32 height = 0;
    int pixelType = 0;
    int mode = 0;
    const RGBQUAD *palette = nullptr;  // 256 entries, pixel type 1
};

class KvxWriter {
public:
    explicit KvxWriter(CPXIO &io) : io_(io) {}
    ~KvxWriter();
    KvxWriter(const KvxWriter &) = delete;
    KvxWriter &operator=(const KvxWriter &) = delete;

    // Takes the identifier, info texts and output tags from `settings`.
    int Open(const KvxKey &key, const KvxWriteParams &params, const KvxThreadSettings &settings);
    int WriteRow(UINT32 index, const BYTE *row);
    uint32_t RowBytes() const { return rawBytes_; }

private:
    int WriteRecord(uint8_t *prefix, uint8_t *data, uint32_t length, bool rowRecord);

    CPXIO &io_;
    KvxKey key_;
    int mode_ = 1;
    uint16_t height_ = 0;
    uint32_t rawBytes_ = 0;
    std::vector<uint8_t> record_;
    z_stream stream_{};
    bool deflating_ = false;
};

#endif
