/*
 * Picks a reader for a source, runs that format's read export and brings its result to the layout
 * asked for. ReadRGB, ReadRGBA and ReadDIB all start in ChooseReader, which tries the content
 * first and the stored name second, then leaves the source at 0 for the export. RGB reads and the
 * RGBA formats without a 32-bit path go through ReadTrueColour; metafiles go to MetafileCodec
 * instead of an export. Exports report through the thread's lastError, which is copied to error
 * after the call.
 */
#include "codecs/detect/generic_read.h"

#include "codecs/detect/file_type.h"
#include "core/caller_memory.h"
#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "core/io/io_manager.h"
#include "gdi/metafile_codec.h"

#include <cstring>
#include <strings.h>

namespace {

// Codes without a case here, such as kFileKvx or kFileOleCompound, end as kReaderNone just like an
// unknown file. ChooseReader then still tries the extension, so recognised content without a
// reader does not settle the matter.
ReaderIndex ReaderFromFileType(int code) {
    switch (code) {
    case kFileBmp: return kReaderBmp;
    case kFileGif: return kReaderGif;
    case kFileJpeg: return kReaderJpeg;
    case kFilePng: return kReaderPng;
    case kFilePcx: return kReaderPcx;
    case kFileTiff: return kReaderTiff;
    case kFileWmf: return kReaderWmf;
    case kFileEmf: return kReaderEmf;
    case kFilePsd: return kReaderPsd;
    case kFileZrlEnciphered: return kReaderZrlEnciphered;
    case kFileZrl: return kReaderZrl;
    case kFileWbmp: return kReaderWbmp;
    case kFileTga: return kReaderTga;
    case kFilePhotoCdImage: return kReaderPhotoCd;
    default: return kReaderNone;
    }
}

// The stored name of a source opened by file name, or null.
const char *StoredName(HPX3IO source) {
    // The name belongs to the source's manager, so the pointer is good only while the source stays
    // open. Sources of another kind, and destinations, give null, which ReaderIndexFromExtension
    // accepts.
    CPXIO io(source);
    const IOManager *m = io.IsValid() ? io.Manager() : nullptr;
    return (m && m->kind == kIOFile && !m->destination) ? m->name : nullptr;
}

// A GlobalAlloc block of width x height x bytes for an expanded image (the
// callbacks are off, so nothing else is asked), or null.
BYTE *Expanded(UINT32 width, UINT32 height, uint64_t bytes) {
    // The factors are multiplied under a check, so an image too large for a block size comes back
    // as null instead of as a short block the converters would overrun.
    auto size = CheckedSize({width, height, bytes});
    return size ? static_cast<BYTE *>(AllocCallerBlock(*size)) : nullptr;
}

}  // namespace

// The whole tail from the last dot must match, so "scan.old.TIFF" gives kReaderTiff, while
// "dir.v1/scan" yields the tail ".v1/scan" and gives kReaderNone. A null name or one without a dot
// gives kReaderNone too.
ReaderIndex ReaderIndexFromExtension(const char *name) {
    const char *dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) return kReaderNone;
    static const struct {
        const char *ext;
        ReaderIndex index;
    } kExtensions[] = {
        {".bmp", kReaderBmp},  {".wbmp", kReaderWbmp}, {".wbm", kReaderWbmp},  {".pcd", kReaderPhotoCd},
        {".gif", kReaderGif},  {".tga", kReaderTga},   {".jpeg", kReaderJpeg}, {".jpg", kReaderJpeg},
        {".tif", kReaderTiff}, {".tiff", kReaderTiff}, {".pcx", kReaderPcx},   {".psd", kReaderPsd},
        {".zrl", kReaderZrl},  {".png", kReaderPng},   {".wmf", kReaderWmf},   {".emf", kReaderEmf},
    };
    for (const auto &e : kExtensions)
        if (strcasecmp(dot, e.ext) == 0) return e.index;
    return kReaderNone;
}

// The callbacks are copied into saved_ before the body clears them; the destructor puts that copy
// back. Objects alive at once on one thread must therefore end in reverse order of creation.
// Clearing them is also what allows the intermediate images below to be released with GlobalFree.
CPXGenericReadBase::CPXGenericReadBase(CPXThreadState &state) : state_(state), saved_(state.readAlloc) {
    state_.readAlloc = ReadAllocCallbacks{};
}

CPXGenericReadBase::~CPXGenericReadBase() { state_.readAlloc = saved_; }

// The index is set even when an error is returned, and ChooseForPixels relies on that to tell an
// unknown format from an enciphered one. The depth matters to ReadDIB alone.
int CPXGenericReadBase::ChooseReader(HPX3IO source, ReaderIndex &index, UINT32 &dibDepth) {
    _PX3Seek(source, 0, 0);
    const int code = _PX3GuessFileType(source);
    index = ReaderFromFileType(code);
    // Content wins over the name: a PNG stored as "a.bmp" is read as PNG. The name decides only
    // when the first bytes led to no reader.
    if (index == kReaderNone) index = ReaderIndexFromExtension(StoredName(source));
    // Guessing leaves the position wherever its probing stopped, and the dimension calls below
    // read from the start.
    _PX3Seek(source, 0, 0);
    dibDepth = 24;
    if (index == kReaderNone || index == kReaderZrlEnciphered) {
        DebugMessage(2, "Unknown format in generic read\n");
        return kErrBadArgument;
    }
    UINT32 w = 0, h = 0;
    if (index == kReaderPng) {
        UINT32 depth = 0, colourType = 0, interlace = 0;
        if (_PX3GetPNGDims(source, &w, &h, &depth, &colourType, &interlace, nullptr)) {
            // Palette images take the smallest DIB depth that holds their indices: 1 stays 1, 2
            // and 4 become 4, and 8 stays 8. Colour type 6 is RGBA and keeps its alpha only at 8
            // bits a channel; type 0 is grey. Other combinations, and a header that cannot be
            // read, stay at 24.
            if (colourType == 3) dibDepth = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
            else if (colourType == 6 && depth == 8) dibDepth = 32;
            else if (colourType == 0 && depth == 1) dibDepth = 1;
        }
    } else if (index == kReaderTiff) {
        // Page 0: above 8 bits 32 when exactly 32, else 24; 8 or fewer 1 for a
        // one-bit page, else 8.
        UINT32 bits = 0;
        if (_PX3GetTIFFDims(source, 0, &w, &h, &bits, nullptr)) {
            if (bits > 8) {
                dibDepth = bits == 32 ? 32 : 24;
            } else {
                // The dimension call has moved the position, so the one-bit test needs its own
                // rewind.
                _PX3Seek(source, 0, 0);
                dibDepth = _PX3IsOneBitTIFF(source, 0) ? 1 : 8;
            }
        }
    } else if (index == kReaderPsd) {
        UINT32 mode = 0;
        // Only a mode that was actually read can refuse the file; if the header call fails, the
        // index stands and the reader itself reports the trouble.
        if (_PX3GetPSDDims(source, &w, &h, &mode, nullptr) && mode > 3) {
            _PX3Seek(source, 0, 0);
            return kErrPsdDepthChannels;
        }
    }
    _PX3Seek(source, 0, 0);
    return kErrNone;
}

// Returns a block the caller must free, or null with error set. GIF and WBMP arrive as one index
// per pixel and are expanded at the end; the other exports deliver three bytes per pixel directly.
void *CPXGenericReadBase::ReadTrueColour(HPX3IO source, ReaderIndex index, UINT32 &width, UINT32 &height) {
    RGBQUAD palette[256] = {};
    void *image = nullptr;
    bool indexed = false;
    INT32 signedWidth = 0, signedHeight = 0;
    switch (index) {
    case kReaderJpeg: image = _PX3ReadJPG(source, &width, &height, 24, 0); break;
    case kReaderBmp:
        image = _PX3ReadBMP(source, &width, &signedHeight, 24, nullptr, 0);
        // A negative height marks a top-down bitmap, and callers want the plain row count: -480
        // becomes 480. Subtracting as unsigned also handles the lowest INT32, whose negation would
        // overflow.
        height = signedHeight < 0 ? 0u - UINT32(signedHeight) : UINT32(signedHeight);
        break;
    case kReaderGif:
        image = _PX3ReadGIFTo8Bit(source, &signedWidth, &signedHeight, nullptr, palette, 0);
        width = UINT32(signedWidth);
        height = UINT32(signedHeight);
        indexed = true;
        break;
    case kReaderPcx: image = _PX3ReadPCX(source, &width, &height, 24, nullptr, 0); break;
    case kReaderPng: image = _PX3ReadPNG(source, &width, &height, 24, nullptr, 0); break;
    case kReaderTga: image = _PX3ReadTGA(source, &width, &height, 24, nullptr, 0); break;
    case kReaderPsd: image = _PX3ReadPSD(source, &width, &height, 24, nullptr, 0); break;
    case kReaderWbmp:
        image = _PX3ReadWBMP(source, &width, &height, palette, 8, 0);
        indexed = true;
        break;
    case kReaderZrl: image = _PX3ReadZRL(source, &width, &height, nullptr, 3, nullptr, 0); break;
    case kReaderTiff: image = _PX3ReadTIFF(source, &width, &height, 24, nullptr, 0, 0); break;
    case kReaderPhotoCd: image = _PX3ReadPCD(source, &width, &height, 3, 0); break;
    case kReaderWmf:
    case kReaderEmf: return ReadMetafile(source, width, height, false);
    default: error = kErrNotAvailable; return nullptr;
    }
    error = state_.lastError;
    // Besides failures, this passes on images that are already 24-bit; an error reported along
    // with an image is kept.
    if (!image || !indexed) return image;
    // An 8-bit result through its palette (entries past the file's are 0).
    BYTE *rgb = Expanded(width, height, 3);
    if (!rgb) {
        GlobalFree(image);
        error = kErrNoMemory;
        return nullptr;
    }
    // Source rows are width bytes and result rows 3 * width, both without padding: a 5-pixel row
    // goes from 5 bytes to 15.
    _PX38BitToRGB(static_cast<const BYTE *>(image), width, height, INT32(width), rgb, INT32(3 * width), 256, palette,
                  0);
    // Only a failure of the conversion replaces the error the reader left.
    if (state_.lastError != kErrNone) error = state_.lastError;
    GlobalFree(image);
    return rgb;
}

void *CPXGenericReadBase::ReadMetafile(HPX3IO source, UINT32 &width, UINT32 &height, bool dib) {
    // The wanted size only gives a bare Windows metafile its extents; the
    // picture keeps its own size.
    constexpr UINT32 kWanted = 100;
    CPXIO io(source);
    MetafileCodec codec;
    void *image = codec.ReadSource(io, &width, &height, kWanted, kWanted, 0, dib ? kMetafileDib : 0);
    // The codec keeps its own error, so lastError is not consulted on this path.
    error = codec.error;
    return image;
}

bool CPXGenericReadBase::ChooseForPixels(HPX3IO source, ReaderIndex &index) {
    UINT32 depth = 0;
    // The result is dropped on purpose of the index: a PSD mode refused for a DIB keeps kReaderPsd
    // and is still tried as pixels.
    ChooseReader(source, index, depth);
    // Without a password argument an enciphered file cannot be read.
    error = index == kReaderNone ? kErrCannotOpen : index == kReaderZrlEnciphered ? kErrBadZrlHeader : kErrNone;
    return error == kErrNone;
}

void *CPXGenericReadBase::ReadRGB(HPX3IO source, UINT32 *width, UINT32 *height) {
    ReaderIndex index;
    if (!ChooseForPixels(source, index)) return nullptr;
    return ReadTrueColour(source, index, *width, *height);
}

// BMP, PNG, TGA, ZRL and TIFF are asked for 32 bits directly. The rest are read as RGB and widened
// with an alpha of 255, so for a moment both blocks exist, and the RGB one is freed on either
// outcome.
void *CPXGenericReadBase::ReadRGBA(HPX3IO source, UINT32 *width, UINT32 *height) {
    ReaderIndex index;
    if (!ChooseForPixels(source, index)) return nullptr;
    void *image = nullptr;
    INT32 signedHeight = 0;
    switch (index) {
    case kReaderBmp:
        image = _PX3ReadBMP(source, width, &signedHeight, 32, nullptr, 0);
        *height = signedHeight < 0 ? 0u - UINT32(signedHeight) : UINT32(signedHeight);
        error = state_.lastError;
        return image;
    case kReaderPng: image = _PX3ReadPNG(source, width, height, 32, nullptr, 0); break;
    case kReaderTga: image = _PX3ReadTGA(source, width, height, 32, nullptr, 0); break;
    case kReaderZrl: image = _PX3ReadZRL(source, width, height, nullptr, 4, nullptr, 0); break;
    case kReaderTiff: image = _PX3ReadTIFF(source, width, height, 32, nullptr, 0, 0); break;
    default: {
        void *rgb = ReadTrueColour(source, index, *width, *height);
        if (!rgb) return nullptr;
        BYTE *rgba = Expanded(*width, *height, 4);
        if (!rgba) {
            GlobalFree(rgb);
            error = kErrNoMemory;
            return nullptr;
        }
        // ReadTrueColour can return an image together with an error; that error stands unless the
        // conversion sets one of its own.
        const int readError = error;
        _PX3RGBToRGBA(static_cast<const BYTE *>(rgb), *width, *height, INT32(3 * *width), rgba, INT32(4 * *width),
                      255);
        error = state_.lastError != kErrNone ? state_.lastError : readError;
        GlobalFree(rgb);
        return rgba;
    }
    }
    error = state_.lastError;
    return image;
}

// Unlike the pixel reads, this stops on any error from ChooseReader, including the refused PSD
// modes. Only PNG and TIFF use the chosen depth. The dimensions land in locals and are dropped,
// since a packed DIB carries its own in its header.
void *CPXGenericReadBase::ReadDIB(HPX3IO source) {
    ReaderIndex index;
    UINT32 depth = 0;
    error = ChooseReader(source, index, depth);
    if (error != kErrNone) return nullptr;
    UINT32 w = 0, h = 0;
    INT32 sw = 0, sh = 0;
    RGBQUAD palette[256];
    void *dib = nullptr;
    switch (index) {
    case kReaderJpeg: dib = _PX3ReadJPG(source, &w, &h, 24, 2); break;
    case kReaderBmp: dib = _PX3ReadBMP(source, &w, &sh, 24, nullptr, 2); break;
    case kReaderGif: dib = _PX3ReadGIFTo8Bit(source, &sw, &sh, nullptr, nullptr, 2); break;
    case kReaderPcx: dib = _PX3ReadPCX(source, &w, &h, 24, nullptr, 2); break;
    case kReaderPng: dib = _PX3ReadPNG(source, &w, &h, depth, nullptr, 2); break;
    case kReaderTga: dib = _PX3ReadTGA(source, &w, &h, 24, nullptr, 2); break;
    case kReaderPsd: dib = _PX3ReadPSD(source, &w, &h, 24, nullptr, 2); break;
    case kReaderWbmp: dib = _PX3ReadWBMP(source, &w, &h, palette, 1, 2); break;
    case kReaderZrl: dib = _PX3ReadZRL(source, &w, &h, "", 3, nullptr, 2); break;
    case kReaderTiff: dib = _PX3ReadTIFF(source, &w, &h, INT32(depth), nullptr, 0, 2); break;
    case kReaderPhotoCd: dib = _PX3ReadPCD(source, &w, &h, 3, 2); break;
    case kReaderWmf:
    case kReaderEmf: return ReadMetafile(source, w, h, true);
    default: error = kErrNotAvailable; return nullptr;
    }
    error = state_.lastError;
    return dib;
}
