/*
 * Reads EXIF tags out of a TIFF file into the IFD0 and EXIF lists. ReadExifFromTiff uses libtiff
 * to select the directory and find its EXIF offset, then calls ReadPrivateIFD for the directory
 * itself and for the EXIF IFD. ReadPrivateIFD reads the raw entries straight from the stream,
 * matches them against the table and passes their values to AddEXIFTag. That callback adds to
 * whichever list the context points at, so the context must be switched between the two reads.
 */
#include "libcodecs/metadata/exif_tiff.h"

#include "core/checked_size.h"
#include "core/debug.h"
#include "core/errors.h"
#include "libcodecs/tiff/tiff_io.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace CPXEXIFData;

// ReadPrivateIFD uses a row only if the entry's type matches too, which is why ImageWidth has a
// LONG and a SHORT row. A count of -1 takes the number of values from the file; a positive one is
// the least an entry must have. Rows need no order, but their number must equal kExifFieldCount:
// one more does not compile, and one fewer leaves a zeroed row, whose type 0 accepts an entry of
// tag 0 with other types.
const ExifFieldInfo ExifFieldInfoTable[kExifFieldCount] = {
    {1, kExifLong, 1, "InteroperabilityIndex"},
    {2, kExifLong, 1, "InteroperabilityVersion"},
    {4, kExifLong, 1, "unknown tag ( 0x4)"},
    {6, kExifLong, 1, "GPS Altitude"},
    {8, kExifLong, 1, "GPS Sattelites"},
    {9, kExifLong, 1, "GPS Status"},
    {254, kExifLong, 1, "NewSubfileType"},
    {255, kExifLong, 1, "SubfileType"},
    {256, kExifLong, 1, "ImageWidth"},
    {256, kExifShort, 1, "ImageWidth"},
    {257, kExifLong, 1, "ImageLength"},
    {257, kExifShort, 1, "ImageLength"},
    {258, kExifShort, 3, "BitsPerSample"},
    {259, kExifShort, 1, "Compression"},
    {262, kExifLong, 1, "PhotometricInterpretation"},
    {270, kExifAscii, -1, "ImageDescription"},
    {271, kExifAscii, -1, "Make"},
    {272, kExifAscii, -1, "Model"},
    {273, kExifLong, 1, "StripOffsets"},
    {273, kExifShort, 1, "StripOffsets"},
    {274, kExifShort, 1, "Orientation"},
    {277, kExifShort, 1, "SamplesPerPixel"},
    {278, kExifLong, 1, "RowsPerStrip"},
    {278, kExifShort, 1, "RowsPerStrip"},
    {279, kExifLong, 1, "StripByteConunts"},
    {279, kExifShort, 1, "StripByteConunts"},
    {282, kExifRational, 1, "XResolution"},
    {283, kExifRational, 1, "YResolution"},
    {284, kExifShort, 1, "PlanarConfiguration"},
    {296, kExifShort, 1, "ResolutionUnit"},
    {301, kExifShort, 768, "XferFn"},
    {305, kExifAscii, -1, "Software"},
    {306, kExifAscii, 20, "DateTime"},
    {315, kExifAscii, -1, "Artist"},
    {317, kExifLong, 1, "Predictor"},
    {318, kExifRational, 2, "WhitePoint"},
    {319, kExifRational, 6, "PrimaryChromaticities"},
    {322, kExifLong, 1, "TileWidth"},
    {323, kExifLong, 1, "TileLength"},
    {324, kExifLong, 1, "TileOffsets"},
    {325, kExifLong, 1, "TileByteCounts"},
    {330, kExifLong, 1, "SubIFDs"},
    {347, kExifLong, 1, "JPEGTables"},
    {513, kExifLong, 1, "JpegIFOffset"},
    {514, kExifLong, 1, "JpegIFByteCount"},
    {529, kExifRational, 3, "YCbCrCoefficients"},
    {530, kExifShort, 2, "YCbCrSubSampling"},
    {531, kExifShort, 1, "YCbCrPositioning"},
    {532, kExifRational, 6, "ReferenceBlackWhite"},
    {4096, kExifLong, 1, "RelatedImageFileFormat"},
    {4097, kExifLong, 1, "RelatedImageWidth"},
    {4098, kExifLong, 1, "RelatedImageLength"},
    {33421, kExifLong, 1, "CFARepeatPatternDim"},
    {33422, kExifLong, 1, "CFAPattern"},
    {33423, kExifLong, 1, "BatteryLevel"},
    {33432, kExifAscii, -1, "Copyright"},
    {33434, kExifRational, 1, "ExposureTime"},
    {33437, kExifRational, 1, "FNumber"},
    {33723, kExifLong, 1, "IPTC/NAA"},
    {34665, kExifLong, 1, "EXIFOffset"},
    {34675, kExifLong, 1, "InterColorProfile"},
    {34850, kExifShort, 1, "ExposureProgram"},
    {34852, kExifAscii, -1, "SpectralSensitivity"},
    {34853, kExifLong, 1, "GPSInfo"},
    {34855, kExifShort, -1, "ISOSpeedRatings"},
    {34856, kExifUndefined, -1, "OECF"},
    {34857, kExifLong, 1, "Interlace"},
    {34858, kExifLong, 1, "TimeZoneOffset"},
    {34859, kExifLong, 1, "SelfTimerMode"},
    {36864, kExifUndefined, 4, "ExifVersion"},
    {36867, kExifAscii, 20, "DateTimeOriginal"},
    {36868, kExifAscii, 20, "DateTimeDigitized"},
    {37121, kExifUndefined, 4, "ComponentsConfiguration"},
    {37122, kExifRational, 1, "CompressedBitsPerPixel"},
    {37377, kExifSRational, 1, "ShutterSpeedValue"},
    {37378, kExifRational, 1, "ApertureValue"},
    {37379, kExifSRational, 1, "BrightnessValue"},
    {37380, kExifSRational, 1, "ExposureBiasValue"},
    {37381, kExifRational, 1, "MaxApertureValue"},
    {37382, kExifRational, 1, "SubjectDistance"},
    {37383, kExifShort, 1, "MeteringMode"},
    {37384, kExifShort, 1, "LightSource"},
    {37385, kExifShort, 1, "Flash"},
    {37386, kExifRational, 1, "FocalLength"},
    {37387, kExifRational, 1, "FlashEnergy"},
    {37388, kExifUndefined, -1, "SpatialFrequencyResponse"},
    {37389, kExifLong, 1, "Noise"},
    {37393, kExifLong, 1, "ImageNumber"},
    {37394, kExifLong, 1, "SecurityClassification"},
    {37395, kExifLong, 1, "ImageHistory"},
    {37396, kExifLong, 1, "SubjectLocation"},
    {37397, kExifLong, 1, "ExposureIndex"},
    {37398, kExifLong, 1, "TIFF/EPStandardID"},
    {37500, kExifUndefined, -1, "MakerNote"},
    {37510, kExifUndefined, -1, "UserComment"},
    {37520, kExifAscii, -1, "SubsecTime"},
    {37521, kExifAscii, -1, "SubsecTimeOriginal"},
    {37522, kExifAscii, -1, "SubsecTimeDigitized"},
    {40960, kExifUndefined, 4, "FlashPixVersion"},
    {40961, kExifShort, 1, "ColorSpace"},
    {40962, kExifLong, 1, "ExifImageWidth"},
    {40962, kExifShort, 1, "ExifImageWidth"},
    {40963, kExifLong, 1, "ExifImageHeight"},
    {40963, kExifShort, 1, "ExifImageHeight"},
    {40964, kExifAscii, 13, "RelatedSoundFile"},
    {40965, kExifLong, 1, "ExifInteroperabilityOffset"},
    {41483, kExifLong, 1, "FlashEnergy"},
    {41484, kExifLong, -1, "SpatialFrequencyResponse"},
    {41486, kExifRational, 1, "FocalPlaneXResolution"},
    {41487, kExifRational, 1, "FocalPlaneYResolution"},
    {41488, kExifShort, 1, "FocalPlaneResolutionUnit"},
    {41492, kExifShort, 1, "SubjectLocation"},
    {41493, kExifRational, 1, "ExposureIndex"},
    {41495, kExifShort, 1, "SensingMethod"},
    {41728, kExifUndefined, 1, "FileSource"},
    {41729, kExifUndefined, 1, "SceneType"},
    {41730, kExifUndefined, -1, "CFAPattern"},
};

namespace {

constexpr uint32_t kEntryBytes = 12;


// The values of one entry in host order: inline when they fit the value
// field, else read at its offset.
bool FetchPrivateTag(CPXIO &io, bool swap, const uint8_t *entry, uint16_t type, uint32_t count,
                     std::vector<uint8_t> &values) {
    const uint32_t size = ExifTypeSize(type);
    const uint64_t bytes = uint64_t(count) * size;
    auto total = CheckedSize({bytes});
    if (!total) return false;
    values.assign(static_cast<size_t>(bytes), 0);
    if (bytes <= 4) {
        // The bytes are copied in file order and only then reversed per value. A Motorola SHORT 1
        // is stored as 00 01 00 00; its first two bytes reverse to 1, while swapping the field as
        // one 32-bit number would give 65536.
        std::memcpy(values.data(), entry + 8, static_cast<size_t>(bytes));
    } else {
        uint32_t offset;
        std::memcpy(&offset, entry + 8, 4);
        if (swap) offset = ExifSwap32(offset);
        UINT32 fileSize = 0;
        // Refuses values that run past the end of the file. If the size is not available,
        // ReadExact is left to decide.
        if (io.GetSize(&fileSize) && uint64_t(offset) + bytes > fileSize) return false;
        // Seek takes a signed 32-bit position, so larger offsets are refused rather than cast to
        // negative ones.
        if (offset > 0x7FFFFFFFu || !io.Seek(static_cast<INT32>(offset), 0) ||
            !io.ReadExact(values.data(), static_cast<UINT32>(bytes)))
            return false;
    }
    if (!swap) return true;
    // Every multi-byte number (both halves of rationals) in host order.
    const uint32_t unit = (type == kExifRational || type == kExifSRational) ? 4 : size;
    // Rationals go through in steps of 4, because reversing all 8 bytes would exchange numerator
    // and denominator. One-byte types have nothing to turn and skip the loop.
    for (size_t at = 0; unit > 1 && at + unit <= values.size(); at += unit) std::reverse(&values[at], &values[at] + unit);
    return true;
}

struct AddContext {
    ExifTagList *current = nullptr;
    int error = 0;
};

// The values come with the field row they were read by: a tag with rows of
// two types (ImageWidth as LONG or SHORT) is made in the type it has.
int AddEXIFTag(TIFF *, void *user, const ExifFieldInfo &field, uint32_t count, const void *values) {
    auto *context = static_cast<AddContext *>(user);
    // A return of 0 ends the whole IFD walk, not just this entry.
    if (!context || !context->current) return 0;
    const ExifFieldInfo *row = &field;
    const unsigned tag = field.tag;
    std::unique_ptr<CEXIFTagBase> t = MakeExifTagOfType(row->type);
    if (!t) return 0;
    // AppendValues copies numbers as they are, so the values must already be in host order. For
    // ASCII, count is a number of bytes and the text ends at the first zero.
    t->AppendValues(values, count);
    // The entry's offset does not reach the callback, so raw.value is 0 here and cannot be
    // followed as the block parser does with its own tags.
    t->raw = ExifEntry{static_cast<uint16_t>(row->tag), row->type, count, 0};
    t->name = row->name;
    DebugMessage(1, "AddEXIFTag %#4x %s (items: %d) = %s\n", tag, row->name, static_cast<int>(count),
                 t->ValueText().c_str());
    context->current->Add(std::move(t));
    return 1;
}

}  // namespace

// Returns false as soon as a read or the callback fails; tags handed on before that stay with the
// callback.
bool ReadPrivateIFD(TIFF *tif, CPXIO &io, uint64_t offset, const ExifFieldInfo *table, int rows,
                    PrivateTagCallback callback, void *user) {
    // libtiff answers whether the file's order differs from the host's, so this is not the same
    // question as whether the file is Motorola.
    const bool swap = TIFFIsByteSwapped(tif) != 0;
    uint16_t count = 0;
    if (offset > 0x7FFFFFFFu || !io.Seek(static_cast<INT32>(offset), 0) || !io.ReadExact(&count, 2)) return false;
    if (swap) count = ExifSwap16(count);
    // All entries are read at once, at most 65535 * 12 = 786420 bytes, because FetchPrivateTag
    // moves the stream position for values stored elsewhere.
    std::vector<uint8_t> entries(size_t(count) * kEntryBytes);
    if (!entries.empty() && !io.ReadExact(entries.data(), static_cast<UINT32>(entries.size()))) return false;
    // One buffer serves all entries, so a callback must copy what it wants to keep.
    std::vector<uint8_t> values;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *e = entries.data() + size_t(i) * kEntryBytes;
        uint16_t tag, type;
        uint32_t n;
        std::memcpy(&tag, e, 2);
        std::memcpy(&type, e + 2, 2);
        std::memcpy(&n, e + 4, 4);
        if (swap) {
            tag = ExifSwap16(tag);
            type = ExifSwap16(type);
            n = ExifSwap32(n);
        }
        // The first row with the tag whose type matches (or is 0); unknown
        // tags and other types are skipped.
        const ExifFieldInfo *row = nullptr;
        for (int r = 0; r < rows && !row; ++r)
            if (table[r].tag == tag && (table[r].type == type || table[r].type == 0)) row = &table[r];
        // A row of type 0 would accept a type without a known size, so the size is checked as
        // well.
        if (!row || ExifTypeSize(type) == 0) continue;
        if (row->readCount != -1) {
            // BitsPerSample asks for 3 values, so an entry with a single one is skipped without an
            // error.
            if (n < uint32_t(row->readCount)) continue;
            n = uint32_t(row->readCount);
        }
        // A single value (also a count of 0) is handed on as one.
        const uint32_t items = n <= 1 ? 1 : n;
        if (!FetchPrivateTag(io, swap, e, type, items, values)) return false;
        if (!callback(tif, user, *row, items, values.data())) return false;
    }
    return true;
}

// Returns FALSE with an error code if seeking, opening or selecting the directory fails. A
// directory without an EXIF IFD gives TRUE and leaves both lists as they were; a private IFD that
// breaks off also gives TRUE, with the tags read up to there.
BOOL ReadExifFromTiff(CPXIO &io, int directory, ExifLists &lists, int &error) {
    error = kErrNone;
    if (!io.Seek(0, 0)) {
        error = kErrRead;
        return FALSE;
    }
    TIFF *tif = TiffOpenOnIO(&io, "r");
    if (!tif) {
        error = kErrTiffLibrary;
        return FALSE;
    }
    // The sign is tested first, because tdir_t is unsigned and would turn -1 into a large index.
    // The handle has to be closed on this path too.
    if (directory < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(directory))) {
        TiffCloseOnIO(tif);
        error = kErrBadArgument;
        return FALSE;
    }
    // libtiff writes this offset as a 64-bit number through the pointer, so the variable must be
    // that wide.
    uint64_t exifOffset = 0;
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) && exifOffset) {
        const uint64_t own = TIFFCurrentDirOffset(tif);
        AddContext context;
        context.current = &lists.ifd0;
        ReadPrivateIFD(tif, io, own, ExifFieldInfoTable, kExifFieldCount, AddEXIFTag, &context);
        context.current = &lists.exif;
        ReadPrivateIFD(tif, io, exifOffset, ExifFieldInfoTable, kExifFieldCount, AddEXIFTag, &context);
    }
    TiffCloseOnIO(tif);
    return TRUE;
}
