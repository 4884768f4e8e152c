// GIF reading with the library's own LZW decoder: the first image, the
// screen's dimensions and palette, and every frame of an animated file.
#ifndef PX_CODECS_GIF_GIF_READER_H
#define PX_CODECS_GIF_GIF_READER_H

#include "core/io/cpxio.h"
#include "core/settings.h"
#include "core/workers.h"
#include "pexilar30.h"
#include "pexilar_win.h"

#include <cstdint>

class GifReader {
public:
    int error = 0;

    void *ReadFirstImage(CPXIO &io, int *width, int *height, int *transparentIndex, RGBQUAD *palette, UINT32 flags);
    BOOL GetDims(CPXIO &io, int *width, int *height, int *bitsPerPixel, int *transparentIndex, RGBQUAD *palette,
                 BOOL *interlaced);
    BOOL ReadAllFrames(CPXIO &io, GifFrameList &list, PX3GifInfo &info);

    // Decodes one image's data (from its minimum code size byte) into rows of
    // `stride` bytes; with flags value 2 the rows are stored bottom-up. Only
    // the first `keepWidth` columns of the first `keepHeight` rows are stored
    // (the part of a frame inside the logical screen); the rest is decoded
    // and dropped.
    BOOL ReadImageData(CPXIO &io, uint8_t *pixels, UINT32 width, UINT32 height, size_t stride, bool interlaced,
                       UINT32 flags, UINT32 keepWidth, UINT32 keepHeight);
    BOOL ReadImageData(CPXIO &io, uint8_t *pixels, UINT32 width, UINT32 height, size_t stride, bool interlaced,
                       UINT32 flags) {
        return ReadImageData(io, pixels, width, height, stride, interlaced, flags, width, height);
    }

private:
    struct ImageDescriptor {
        UINT32 left, top, width, height;
        uint8_t packed;
    };
    enum class Block { Image, Trailer, End };

    // `multi`: only 89a is accepted (error 8 for 87a).
    BOOL ReadHeader(CPXIO &io, bool multi, bool dimsOnly);
    Block NextImage(CPXIO &io, ImageDescriptor &d);
    bool ReadDescriptor(CPXIO &io, ImageDescriptor &d);
    bool ReadColorTable(CPXIO &io, int entries, uint8_t planes[3][256]);
    void ReadExtension(CPXIO &io);
    int ReadSubBlock(CPXIO &io, uint8_t *buffer);
    void SkipSubBlocks(CPXIO &io);
    void FillPalette(RGBQUAD *palette, const uint8_t planes[3][256], bool hasTable, bool singleImageRule) const;

    // LZW decoder (GIF89a appendix F: variable-length codes, least significant
    // bit first, carried across data sub-blocks).
    bool StartDecoder(CPXIO &io);
    int GetCode(CPXIO &io);
    int RefillCode(CPXIO &io);
    int NextByte(CPXIO &io);
    void ResetTable();

    CallDepthGuard depth_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    uint8_t globalPlanes_[3][256] = {};
    int tableSize_ = 0;
    uint8_t screenPacked_ = 0;
    bool hasGlobalTable_ = false;
    int colorResolution_ = 0;
    int backgroundIndex_ = 0;
    int aspect_ = 0;
    bool is89a_ = false;
    int transparentIndex_ = 0;
    int transparentFlag_ = 0;
    int delay_ = 0;
    uint8_t userInput_ = 0;
    uint8_t disposal_ = 0;
    int loopCount_ = 0;
    bool zeroDataBlock_ = false;

    // Decoder state: the current data sub-block, and up to 64 bits taken
    // from it that no code has used yet.
    uint8_t block_[256] = {};
    int blockPos_ = 0;
    int blockLength_ = 0;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    bool endOfData_ = false;
    int codeSize_ = 0;
    int initialCodeSize_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;
    int nextCode_ = 0;
    int codeLimit_ = 0;
    int firstCode_ = 0;
    int oldCode_ = 0;
    bool fresh_ = false;
    uint16_t prefix_[4096] = {};
    uint8_t suffix_[4096] = {};
    // String lengths, valid while every entry's prefix was defined before it
    // (then the strings never change until the next clear code).
    uint16_t length_[4096] = {};
    bool forwardPrefix_ = false;
    uint8_t stack_[8192] = {};
    int stackDepth_ = 0;
};

#endif
