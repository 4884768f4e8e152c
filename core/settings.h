// The per-thread settings blocks and lists that codecs keep in the thread
// state. Each codec fills the block it owns; the defaults are set here.
#ifndef PX_CORE_SETTINGS_H
#define PX_CORE_SETTINGS_H

#include "core/containers.h"
#include "core/version.h"
#include "pexilar_win.h"

#include <cstdint>
#include <string>
#include <vector>
#include <utility>

// libpng's 16-bit colour record (png_color_16).
struct PngColor16 {
    BYTE index = 0;
    WORD red = 0;
    WORD green = 0;
    WORD blue = 0;
    WORD gray = 0;
};

struct PngTextEntry {
    std::string key;
    std::string text;
    int compression = 0;  // 0 tEXt, anything else zTXt
};

struct PngThreadSettings {
    double screenGamma = 2.9;
    PngColor16 defaultBackground;
    PngColor16 lastBackground;
    BYTE transparentSet = 0;
    PngColor16 transparent;
    std::vector<PngTextEntry> inputText;
    std::vector<PngTextEntry> outputText;
};

inline constexpr int kJpegSamplingSlots = 10;

struct JpegThreadSettings {
    int dctMethod = 0;  // 0: the library's default
    int smoothing = 0;
    int vSampling[kJpegSamplingSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int hSampling[kJpegSamplingSlots] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int customSampling = 0;
    int samplingCount = kJpegSamplingSlots;
    int scaleNum = 1;
    int scaleDenom = 1;
    PXPtrVector<CFileDataTag> inputText;
    PXPtrVector<CFileDataTag> outputText;
    PXPtrVector<CFileDataTag> inputMarkers;
    PXPtrVector<CFileDataTag> outputMarkers;
};

// One caller-defined TIFF output tag with copies of the caller's OLE
// VARIANT values, which it owns (cleared when it goes).
struct TiffOutputTag {
    UINT32 tag = 0;
    UINT32 type = 0;
    UINT32 count = 0;
    std::vector<VARIANT> values;

    TiffOutputTag() = default;
    TiffOutputTag(const TiffOutputTag &) = delete;
    TiffOutputTag &operator=(const TiffOutputTag &) = delete;
    TiffOutputTag(TiffOutputTag &&other) noexcept
        : tag(other.tag), type(other.type), count(other.count), values(std::move(other.values)) {
        other.values.clear();
    }
    TiffOutputTag &operator=(TiffOutputTag &&other) noexcept {
        if (this != &other) {
            Clear();
            tag = other.tag;
            type = other.type;
            count = other.count;
            values = std::move(other.values);
            other.values.clear();
        }
        return *this;
    }
    ~TiffOutputTag() { Clear(); }
    void Clear() {
        for (VARIANT &v : values) VariantClear(&v);
        values.clear();
    }
};

struct TiffThreadSettings {
    std::vector<TiffOutputTag> outputTags;
    PXArray<uint8_t> photoshopBlock;    // tag 34377
    PXArray<uint8_t> annotationBlock;   // tag 32932
    PXArray<uint8_t> xmpBlock;          // tag 700
    PXArray<uint8_t> iptcBlock;         // tag 33723
    int rowsPerStrip = -1;              // -1: libtiff's default strip size
    int jpegQuality = 75;
    int orientation = 1;
    int fourthChannelAlpha = 0;
};

inline constexpr int kKvxIdSize = 128;

inline constexpr int kKvxLongKeySize = 16;

struct KvxThreadSettings {
    // The cipher key of a null password (an empty one is hashed like any
    // other). The format fixes it at 16 zero bytes; it is a setting so that
    // no key is built into the code.
    uint8_t nullPasswordKey[kKvxLongKeySize] = {};
    int nullPasswordKeyLength = kKvxLongKeySize;
    uint8_t inputId[kKvxIdSize] = {};
    uint8_t outputId[kKvxIdSize] = {};
    std::string inputInfo2;
    std::string inputInfo1;
    std::string outputInfo2;
    std::string outputInfo1 = kVersionText;
    PXPtrVector<CFileDataTag> inputTags;
    PXPtrVector<CFileDataTag> outputTags;
};

// One frame of a multi-frame GIF read; the pixel block belongs to the list.
struct GifFrameRecord {
    INT32 frameIndex = 0;
    INT32 one = 1;
    HGLOBAL pixels = nullptr;
    INT32 width = 0;
    INT32 height = 0;
    INT32 left = 0;
    INT32 top = 0;
    INT32 delay = 0;
    INT32 disposal = 0;
    INT32 userInput = 0;
    INT32 localPalette = 0;
    INT32 transparentIndex = -1;
    INT32 interlaced = 0;
    RGBQUAD palette[256] = {};
};

// The thread's frame list. It frees the frames' pixel blocks when it is
// cleared or destroyed, so a thread that ends without clearing its frames
// leaks nothing.
class GifFrameList {
public:
    GifFrameList() = default;
    GifFrameList(const GifFrameList &) = delete;
    GifFrameList &operator=(const GifFrameList &) = delete;
    ~GifFrameList() { Clear(); }
    std::vector<GifFrameRecord> &Frames() { return frames_; }
    void Clear() {
        for (GifFrameRecord &f : frames_)
            if (f.pixels) GlobalFree(f.pixels);
        frames_.clear();
    }

private:
    std::vector<GifFrameRecord> frames_;
};

#endif
