// GIF writing: the screen and image blocks and the library's own LZW
// compressor (an open-addressing string table of 5003 entries, 12-bit codes).
#ifndef PX_CODECS_GIF_GIF_LZW_ENCODER_H
#define PX_CODECS_GIF_GIF_LZW_ENCODER_H

#include "core/io/cpxio.h"
#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>

// The multi-frame handle: a GlobalAlloc block holding the destination,
// registered as a live line handle of its own kind while it is open.
struct GifMultiWriter {
    void *destination;
};

class GifLzwEncoder {
public:
    int error = 0;

    UINT32 WriteSingle(CPXIO &dest, const BYTE *image, UINT32 width, UINT32 height, BOOL interlaced,
                       int backgroundIndex, int transparentIndex, UINT32 bitsPerPixel, const RGBQUAD *palette);
    GifMultiWriter *InitMulti(void *destHandle, UINT32 screenWidth, UINT32 screenHeight, UINT32 bitsPerPixel,
                              const RGBQUAD *palette, int backgroundIndex, int transparentIndex, UINT32 loopCount,
                              int loopSwitch);
    BOOL AddFrame(GifMultiWriter *handle, const BYTE *image, UINT32 width, UINT32 height, UINT32 left, UINT32 top,
                  UINT32 delay, int transparentIndex, UINT32 bitsPerPixel, const RGBQUAD *palette, UINT32 flags);
    BOOL DestroyMulti(GifMultiWriter *handle);

    // The image data of one image: the code size byte is not included.
    void Compress(int initialCodeSize);

private:
    static constexpr int kHashSize = 5003;
    static constexpr int kMaxBits = 12;
    static constexpr int kCodeLimit = 1 << kMaxBits;

    void Put(const void *bytes, UINT32 count);
    void PutByte(uint8_t b) { Put(&b, 1); }
    void PutWord(UINT32 v);
    void PutScreen(UINT32 width, UINT32 height, UINT32 bitsPerPixel, int backgroundIndex, const RGBQUAD *palette);
    void PutColorTable(const RGBQUAD *palette, UINT32 bitsPerPixel);
    void PutImage(const BYTE *image, UINT32 width, UINT32 height, BOOL interlaced, UINT32 bitsPerPixel);
    void Output(int code);
    void CharOut(uint8_t c);
    void FlushPacket();
    bool NextRow();

    CallDepthGuard depth_;
    // Image walk.
    const BYTE *image_ = nullptr;
    UINT32 width_ = 0;
    UINT32 height_ = 0;
    UINT32 row_ = 0;
    UINT32 rowsDone_ = 0;
    bool interlaced_ = false;
    int pass_ = 0;
    bool reportProgress_ = false;
    uint8_t indexMask_ = 0xFF;
    // Bit output.
    uint32_t accumulator_ = 0;
    int bitCount_ = 0;
    int codeBits_ = 0;
    int maxCode_ = 0;
    int initBits_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;
    int freeCode_ = 0;
    bool clearFlag_ = false;
    // String table.
    int32_t hashTable_[kHashSize];
    uint16_t codeTable_[kHashSize];
    // Data sub-block being filled.
    uint8_t packet_[256];
    int packetCount_ = 0;
    CPXIO io_;
};

#endif
