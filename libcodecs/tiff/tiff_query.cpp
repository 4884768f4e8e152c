// Questions about a TIFF page that need no pixels: size and depth, the page
// count, one-bit pages, tag values as VARIANTs, and tags holding data blocks.
#include "core/caller_memory.h"
#include "core/checked_convert.h"
#include "core/errors.h"
#include "libcodecs/tiff/tiff_codec.h"
#include "libcodecs/tiff/tiff_io.h"

#include <cstring>
#include <vector>

namespace {

// Opens the source from where it stands and selects the page; null with the
// error set (openError when libtiff refuses the source, 5 for a missing page).
TIFF *OpenPage(CPXIO &io, int page, int &error, int openError = kErrTiffLibrary) {
    TIFF *tif = TiffOpenOnIO(&io, "r");
    if (!tif) {
        error = openError;
        return nullptr;
    }
    // Pages count from 0. The sign is tested before the cast because tdir_t is unsigned and -1
    // would turn into a huge page index. The handle is closed here since the caller gets null and
    // has nothing left to close.
    if (page < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
        TiffCloseOnIO(tif);
        error = kErrBadArgument;
        return nullptr;
    }
    return tif;
}

// Closes the handle on every way out of the function that declares it, so it is declared only
// after the null check. Text and arrays that libtiff hands out belong to the handle and must be
// copied before this object goes out of scope.
struct HandleCloser {
    TIFF *tif;
    ~HandleCloser() { TiffCloseOnIO(tif); }
};

// Narrow text widened as Latin-1, one character per byte.
BSTR WidenToBstr(const char *text) {
    const size_t n = std::strlen(text);
    // The extra zeroed element is the terminator. Empty text thus still yields a non-null BSTR of
    // length 0, which GetTag needs because it takes null as failure.
    std::vector<OLECHAR> wide(n + 1, 0);
    // Going through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, where a signed
    // char would widen to 0xFFE9.
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return SysAllocString(wide.data());
}

// The kind of variable TIFFGetField fills for a tag. The call takes variable arguments, so the
// compiler checks nothing, and a form too narrow for the tag would let libtiff write past the
// variable.
enum class TagForm { k32, k16, kFloat, kText, kExtraSamples, kExifOffset, kNone };

// Fixed list of the tags GetTag answers. A tag added here must be put under the type libtiff
// returns, which can differ from the type in the file.
TagForm FormOf(int tag) {
    switch (tag) {
        case TIFFTAG_IMAGEWIDTH:
        case TIFFTAG_IMAGELENGTH:
        case TIFFTAG_TILEWIDTH:
        case TIFFTAG_TILELENGTH: return TagForm::k32;
        case TIFFTAG_INKSET:  // a SHORT in libtiff, answered as VT_UI4
        case TIFFTAG_BITSPERSAMPLE:
        case TIFFTAG_COMPRESSION:
        case TIFFTAG_PHOTOMETRIC:
        case TIFFTAG_ORIENTATION:
        case TIFFTAG_RESOLUTIONUNIT:
        case TIFFTAG_NUMBEROFINKS: return TagForm::k16;
        case TIFFTAG_XRESOLUTION:
        case TIFFTAG_YRESOLUTION: return TagForm::kFloat;
        case TIFFTAG_DOCUMENTNAME:
        case TIFFTAG_IMAGEDESCRIPTION:
        case TIFFTAG_MAKE:
        case TIFFTAG_MODEL:
        case TIFFTAG_PAGENAME:
        case TIFFTAG_SOFTWARE:
        case TIFFTAG_DATETIME:
        case TIFFTAG_ARTIST:
        case TIFFTAG_HOSTCOMPUTER:
        case TIFFTAG_INKNAMES:
        case TIFFTAG_TARGETPRINTER: return TagForm::kText;
        case TIFFTAG_EXTRASAMPLES: return TagForm::kExtraSamples;
        case TIFFTAG_EXIFIFD: return TagForm::kExifOffset;
        default: return TagForm::kNone;
    }
}

}  // namespace

BOOL TiffCodec::GetDims(CPXIO &io, int page, UINT32 *width, UINT32 *height, UINT32 *bitsPerPixel,
                        ResolutionRecord *res) {
    error = kErrNone;
    *width = *height = *bitsPerPixel = 0;
    TIFF *tif = OpenPage(io, page, error);
    if (!tif) return FALSE;
    HandleCloser closer{tif};
    // TIFFGetField leaves its variable alone when the page lacks the field, so these initial
    // values are what the caller then sees.
    uint32_t w = 0, h = 0;
    uint16_t unit = 0, samples = 1, bits = 1;
    float x = 0, y = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    // Both fields default to 1 in TIFF, so a page that omits them counts as one bit per pixel; 3
    // samples of 8 bits give 24.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    *width = w;
    *height = h;
    *bitsPerPixel = static_cast<UINT32>(bits) * samples;
    // The unit was read without defaulting, so a page that has no such tag reports 0 and not
    // TIFF's default of 2 (inch).
    if (res) *res = ResolutionRecord{TruncToUInt32(x), TruncToUInt32(y), unit};
    return TRUE;
}

BOOL TiffCodec::IsOneBit(CPXIO &io, int page) {
    error = kErrNone;
    // A refused source gives kErrCannotOpen here, while a missing page still gives
    // kErrBadArgument.
    TIFF *tif = OpenPage(io, page, error, kErrCannotOpen);
    if (!tif) return FALSE;
    HandleCloser closer{tif};
    return IsOneBitPage(tif, error);
}

UINT32 TiffCodec::PageCount(CPXIO &io) {
    error = kErrNone;
    TIFF *tif = TiffOpenOnIO(&io, "r");
    if (!tif) {
        error = kErrTiffLibrary;
        return 0;
    }
    HandleCloser closer{tif};
    // libtiff follows the chain of directories to count them. A result of 0 goes with the error
    // set above.
    return TIFFNumberOfDirectories(tif);
}

// Fills value according to the tag's form, with zero in numeric forms when the page lacks the tag.
// The old contents are overwritten without being cleared, so value must not own a string or array
// on entry. If the page can't be opened, value stays untouched.
BOOL TiffCodec::GetTag(CPXIO &io, int page, int tag, VARIANT *value) {
    error = kErrNone;
    TIFF *tif = OpenPage(io, page, error);
    if (!tif) return FALSE;
    HandleCloser closer{tif};
    const auto ttag = static_cast<uint32_t>(tag);
    switch (FormOf(tag)) {
        case TagForm::k32: {
            uint32_t v = 0;
            const bool ok = TIFFGetField(tif, ttag, &v) != 0;
            value->vt = VT_UI4;
            value->ulVal = ok ? v : 0;
            if (!ok) error = kErrTiffTag;
            return ok;
        }
        case TagForm::k16: {
            uint16_t v = 0;
            const bool ok = TIFFGetField(tif, ttag, &v) != 0;
            value->vt = tag == TIFFTAG_INKSET ? VT_UI4 : VT_UI2;
            // The fetch is 16 bits wide for both; only the answer is widened, and the union member
            // written has to match vt.
            if (tag == TIFFTAG_INKSET) value->ulVal = ok ? v : 0;
            else value->uiVal = ok ? v : 0;
            if (!ok) error = kErrTiffTag;
            return ok;
        }
        case TagForm::kFloat: {
            float v = 0;
            const bool ok = TIFFGetField(tif, ttag, &v) != 0;
            value->vt = VT_R4;
            value->fltVal = ok ? v : 0;
            if (!ok) error = kErrTiffTag;
            return ok;
        }
        case TagForm::kExifOffset: {
            uint64_t v = 0;
            // An offset above 32 bits does not fit VT_UI4 and is answered as a missing tag rather
            // than cut short.
            const bool ok = TIFFGetField(tif, ttag, &v) != 0 && v <= 0xFFFFFFFFu;
            value->vt = VT_UI4;
            value->ulVal = ok ? static_cast<ULONG>(v) : 0;
            if (!ok) error = kErrTiffTag;
            return ok;
        }
        case TagForm::kText: {
            const char *text = nullptr;
            value->vt = VT_BSTR;
            value->bstrVal = nullptr;
            if (TIFFGetField(tif, ttag, &text) && text) value->bstrVal = WidenToBstr(text);
            if (!value->bstrVal) {
                error = kErrNoMemory;
                return FALSE;
            }
            return TRUE;
        }
        case TagForm::kExtraSamples: {
            uint16_t count = 0;
            const uint16_t *codes = nullptr;
            // The result is not tested: without the tag, count stays 0 and the call succeeds with
            // a null array.
            TIFFGetField(tif, ttag, &count, &codes);
            value->vt = VT_ARRAY | VT_UI2;
            value->parray = nullptr;
            if (count && codes) {
                SAFEARRAY *array = SafeArrayCreateVector(VT_UI2, 0, count);
                void *data = nullptr;
                if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
                    std::memcpy(data, codes, sizeof(uint16_t) * count);
                    // The array must be unlocked before it passes to the caller, who then owns it.
                    SafeArrayUnaccessData(array);
                    value->parray = array;
                } else if (array) {
                    SafeArrayDestroy(array);
                }
            }
            return TRUE;
        }
        case TagForm::kNone: break;
    }
    value->vt = VT_NULL;
    error = kErrTiffTag;
    return FALSE;
}

BOOL TiffCodec::ReadTagBlock(CPXIO &io, int page, UINT32 tag, PXArray<uint8_t> &block) {
    error = kErrNone;
    // Emptied before the open, so a failed open leaves no bytes from an earlier call.
    block.Release();
    TIFF *tif = OpenPage(io, page, error);
    if (!tif) return FALSE;
    HandleCloser closer{tif};
    // Only tags libtiff keeps as a count and a pointer to bytes: other forms
    // would be fetched into the wrong arguments. InkNames, although counted
    // text, is handed out without its count.
    const TIFFField *field = TIFFFindField(tif, tag, TIFF_ANY);
    // ExtraSamples, for example, is counted but holds 2-byte values, so the size test turns it
    // away.
    if (!field || !TIFFFieldPassCount(field) || TIFFFieldSetGetSize(field) != 1 || tag == TIFFTAG_INKNAMES) {
        error = kErrUnsupported;
        return FALSE;
    }
    // The count is 16 or 32 bits wide depending on the tag; a zeroed 64-bit
    // word takes either (little-endian) and is read at its width.
    uint64_t countWord = 0;
    const void *data = nullptr;
    if (!TIFFGetField(tif, tag, &countWord, &data)) {
        error = kErrTiffTag;
        return FALSE;
    }
    uint64_t count = 0;
    // A 16-bit count of 300 fills only the first two bytes, 2C 01, and the rest stay zero.
    if (TIFFFieldSetGetCountSize(field) == 2) {
        uint16_t c;
        std::memcpy(&c, &countWord, 2);
        count = c;
    } else {
        uint32_t c;
        std::memcpy(&c, &countWord, 4);
        count = c;
    }
    if (!data) {
        error = kErrUnsupported;
        return FALSE;
    }
    // SetFromBuffer takes an int, so a count above 0x7FFFFFFF would turn negative. A count of 0
    // skips the copy and succeeds with the block empty.
    if (count > 0x7FFFFFFFu || (count && !block.SetFromBuffer(static_cast<const uint8_t *>(data),
                                                              static_cast<int>(count)))) {
        error = kErrNoMemory;
        return FALSE;
    }
    return TRUE;
}

BOOL TiffCodec::GetBinaryTag(CPXIO &io, int page, UINT32 tag, HGLOBAL *data, UINT32 *length) {
    *data = nullptr;
    *length = 0;
    PXArray<uint8_t> block;
    if (!ReadTagBlock(io, page, tag, block)) return FALSE;
    // An empty block still comes back as a (one-byte) block of length 0.
    HGLOBAL out = AllocCallerBlock(block.Size() ? static_cast<uint64_t>(block.Size()) : 1);
    if (!out) {
        error = kErrNoMemory;
        return FALSE;
    }
    // The handle is used directly as an address, which requires AllocCallerBlock to return fixed
    // memory. The outputs are set only after this copy, so each failure leaves them null and 0.
    if (block.Size()) std::memcpy(out, block.Data(), static_cast<size_t>(block.Size()));
    *data = out;
    *length = static_cast<UINT32>(block.Size());
    return TRUE;
}
