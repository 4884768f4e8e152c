// The thread's TIFF data blocks and caller-defined output tags, and the
// writer that sets those tags on each page in the form libtiff takes them.
#include "core/checked_convert.h"
#include "core/debug.h"
#include "libcodecs/tiff/tiff_codec.h"
#include "libcodecs/tiff/tiff_settings.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tags the writers set themselves (layout, strips, JPEG and YCbCr data).
bool WriterOwnsTag(UINT32 tag) {
    return (tag >= 256 && tag <= 259) || tag == 262 || tag == 273 || (tag >= 277 && tag <= 279) || tag == 284 ||
           tag == 347 || (tag >= 512 && tag <= 515) || (tag >= 517 && tag <= 521) || (tag >= 529 && tag <= 531);
}

enum class ValueKind { kByte, kShort, kLong, kFloat, kDouble, kNone };

ValueKind KindOf(UINT32 type) {
    switch (type) {
        case TIFF_BYTE:
        case TIFF_ASCII:
        case TIFF_UNDEFINED: return ValueKind::kByte;
        case TIFF_SHORT:
        case TIFF_SSHORT: return ValueKind::kShort;
        case TIFF_LONG:
        case TIFF_SLONG: return ValueKind::kLong;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
        case TIFF_FLOAT: return ValueKind::kFloat;
        case TIFF_DOUBLE: return ValueKind::kDouble;
        default: return ValueKind::kNone;
    }
}

VARTYPE VariantTypeOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::kByte: return VT_UI1;
        case ValueKind::kShort: return VT_I2;
        case ValueKind::kLong: return VT_I4;
        case ValueKind::kFloat: return VT_R4;
        default: return VT_R8;
    }
}

bool IsFloatKind(ValueKind kind) { return kind == ValueKind::kFloat || kind == ValueKind::kDouble; }

// One value converted from whatever VARIANT type it has.
int64_t IntegerOf(const VARIANT &v) {
    switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_UI2: return v.uiVal;
        case VT_I4: return v.lVal;
        case VT_UI4: return v.ulVal;
        case VT_UI1: return v.bVal;
        case VT_R4: return TruncToInt64(v.fltVal);
        case VT_R8: return TruncToInt64(v.dblVal);
        default: return 0;
    }
}

double RealOf(const VARIANT &v) {
    switch (v.vt) {
        case VT_R4: return v.fltVal;
        case VT_R8: return v.dblVal;
        default: return static_cast<double>(IntegerOf(v));
    }
}

int Fail(int status, const char *message) {
    DebugMessage(3, "%s", message);
    return status;
}

// The values in an array of the element size libtiff stores for the tag.
bool PackValues(const TiffOutputTag &t, const TIFFField *field, ValueKind kind, std::vector<uint8_t> &out) {
    const int size = TIFFFieldSetGetSize(field);
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    out.assign(static_cast<size_t>(size) * t.count, 0);
    for (UINT32 i = 0; i < t.count; ++i) {
        uint8_t *p = out.data() + static_cast<size_t>(i) * size;
        const VARIANT &v = t.values[i];
        if (IsFloatKind(kind)) {
            const double d = RealOf(v);
            if (size == 4) {
                const float f = static_cast<float>(d);
                std::memcpy(p, &f, 4);
            } else if (size == 8) {
                std::memcpy(p, &d, 8);
            } else {
                return false;
            }
        } else {
            const int64_t n = IntegerOf(v);
            std::memcpy(p, &n, static_cast<size_t>(size));  // little-endian: the low bytes
        }
    }
    return true;
}

// One value as itself.
void SetSingle(TIFF *tif, UINT32 tag, ValueKind kind, const VARIANT &v) {
    if (IsFloatKind(kind)) TIFFSetField(tif, tag, RealOf(v));
    else if (kind == ValueKind::kLong) TIFFSetField(tif, tag, static_cast<uint32_t>(IntegerOf(v)));
    else if (kind == ValueKind::kShort) TIFFSetField(tif, tag, static_cast<int>(static_cast<uint16_t>(IntegerOf(v))));
    else TIFFSetField(tif, tag, static_cast<int>(static_cast<uint8_t>(IntegerOf(v))));
}

int WriteOneTag(TIFF *tif, const TiffOutputTag &t, ValueKind kind) {
    if (t.values.size() < t.count) return Fail(kErrBadArgument, "Not enough data elements in TIFF tag\n");
    // libtiff 4.5's own field table (with the tags the extender added).
    const TIFFField *field = TIFFFindField(tif, t.tag, TIFF_ANY);
    if (!field) return Fail(kErrBadArgument, "Unsupported TIFF tag\n");
    if (static_cast<UINT32>(TIFFFieldDataType(field)) != t.type)
        return Fail(kErrBadArgument, "Incorrect TIFF tag data type\n");
    const int writeCount = TIFFFieldWriteCount(field);
    if ((writeCount > 0 && static_cast<UINT32>(writeCount) > t.count) || t.count == 0)
        return Fail(kErrBadArgument, "Incorrect TIFF tag data count\n");
    if (t.count >= 2) {
        const VARTYPE want = VariantTypeOf(kind);
        for (UINT32 i = 0; i < t.count; ++i)
            if (t.values[i].vt != want) return Fail(kErrBadArgument, "Bad Variant type in TIFF tag\n");
    }
    // Counted tags take (count, array) and text tags one string, also for a
    // single value.
    if (TIFFFieldPassCount(field)) {
        std::vector<uint8_t> packed;
        if (!PackValues(t, field, kind, packed)) return kErrUnsupported;
        TIFFSetField(tif, t.tag, static_cast<int>(t.count), packed.data());
        return kErrNone;
    }
    if (t.type == TIFF_ASCII) {
        // Text ends at its first 0; a list without one is ended here.
        std::string text;
        for (UINT32 i = 0; i < t.count; ++i) {
            const auto c = static_cast<char>(IntegerOf(t.values[i]) & 0xFF);
            if (!c) break;
            text.push_back(c);
        }
        TIFFSetField(tif, t.tag, text.c_str());
        return kErrNone;
    }
    // Other variable forms (ColorMap, TransferFunction, ...) need arguments a
    // value list cannot give.
    if (writeCount <= 0 || writeCount > 8) return kErrUnsupported;
    if (writeCount == 1) {
        SetSingle(tif, t.tag, kind, t.values[0]);
        return kErrNone;
    }
    // Pairs of 16-bit values (PageNumber, HalftoneHints, DotRange) go as two
    // arguments; other fixed counts (WhitePoint, PrimaryChromaticities,
    // ReferenceBlackWhite, ...) as one array.
    if (t.type == TIFF_SHORT && writeCount == 2 && TIFFFieldSetGetSize(field) == 4) {
        TIFFSetField(tif, t.tag, static_cast<int>(static_cast<uint16_t>(IntegerOf(t.values[0]))),
                     static_cast<int>(static_cast<uint16_t>(IntegerOf(t.values[1]))));
        return kErrNone;
    }
    std::vector<uint8_t> packed;
    if (!PackValues(t, field, kind, packed)) return kErrUnsupported;
    TIFFSetField(tif, t.tag, packed.data());
    return kErrNone;
}

}  // namespace

bool TiffOutputTagWriter(TIFF *tif, int &error) {
    CPXThreadState *state = PeekThreadState();
    if (!state) return true;
    int status = kErrNone;
    for (const TiffOutputTag &t : state->tiff.outputTags) {
        if (WriterOwnsTag(t.tag)) {
            DebugMessage(3, "Writing of tag %d is not permitted", static_cast<int>(t.tag));
            continue;
        }
        const ValueKind kind = KindOf(t.type);
        // A type without a value writer ends the walk.
        if (kind == ValueKind::kNone) break;
        status = WriteOneTag(tif, t, kind);
    }
    error = status;
    return status == kErrNone;
}

BOOL SetTiffBlock(TiffThreadSettings &settings, int tag, const void *data, UINT32 length, int &error) {
    PXArray<uint8_t> *block = nullptr;
    switch (tag) {
        case TIFFTAG_XMLPACKET: block = &settings.xmpBlock; break;
        case TIFFTAG_TIFFANNOTATIONDATA: block = &settings.annotationBlock; break;
        case TIFFTAG_RICHTIFFIPTC: block = &settings.iptcBlock; break;
        case TIFFTAG_PHOTOSHOP: block = &settings.photoshopBlock; break;
        default: error = kErrTiffTag; return FALSE;
    }
    error = kErrNone;
    block->Release();
    if (data && length > 0 && length <= 0x7FFFFFFFu)
        block->SetFromBuffer(static_cast<const uint8_t *>(data), static_cast<int>(length));
    return TRUE;
}

BOOL AddTiffOutputTag(TiffThreadSettings &settings, int tag, int count, int type, const VARIANT *values,
                      int &error) {
    if (count < 0 || (count > 0 && !values)) {
        error = kErrBadArgument;
        return FALSE;
    }
    TiffOutputTag t;
    t.tag = static_cast<UINT32>(tag);
    t.type = static_cast<UINT32>(type);
    t.count = static_cast<UINT32>(count);
    t.values.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        VariantInit(&t.values[static_cast<size_t>(i)]);
        // Windows declares the source without const; it is only read.
        VariantCopy(&t.values[static_cast<size_t>(i)], const_cast<VARIANT *>(&values[i]));
    }
    settings.outputTags.push_back(std::move(t));
    return TRUE;
}
