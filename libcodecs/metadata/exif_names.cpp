/*
 * Turns a numeric EXIF or maker note tag into a readable name. GetExifTagName uses the kind to
 * choose one table, searches it with Find, and on a miss builds a substitute text whose form also
 * depends on the kind. The tables are constant and nothing is kept between calls.
 */
#include "libcodecs/metadata/exif_names.h"

#include <cstdio>

namespace {

// The name points to a string literal, so it stays valid for the whole run and a table row owns
// nothing.
struct ExifName {
    unsigned tag;
    const char *name;
};

// The names as cameras' software and earlier versions of this library spell
// them (including their typos: callers match on them).
constexpr ExifName kNames0[] = {
    {0, "Tag zero"},
    {1, "InteroperabilityIndex"},
    {2, "InteroperabilityVersion"},
    {6, "GPS Altitude"},
    {8, "GPS Sattelites"},
    {9, "GPS Status"},
    {254, "NewSubfileType"},
    {255, "SubfileType"},
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression"},
    {262, "PhotometricInterpretation"},
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {273, "StripOffsets"},
    {274, "Orientation"},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteConunts"},
    {282, "XResolution"},
    {283, "YResolution"},
    {284, "PlanarConfiguration"},
    {296, "ResolutionUnit"},
    {301, "XferFn"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {317, "Predictor"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {322, "TileWidth"},
    {323, "TileLength"},
    {324, "TileOffsets"},
    {325, "TileByteCounts"},
    {330, "SubIFDs"},
    {347, "JPEGTables"},
    {513, "JpegIFOffset"},
    {514, "JpegIFByteCount"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
    {4096, "RelatedImageFileFormat"},
    {4097, "RelatedImageWidth"},
    {4098, "RelatedImageLength"},
    {33421, "CFARepeatPatternDim"},
    {33422, "CFAPattern"},
    {33423, "BatteryLevel"},
    {33432, "Copyright"},
    {33434, "ExposureTime"},
    {33437, "FNumber"},
    {33723, "IPTC/NAA"},
    {34665, "EXIFOffset"},
    {34675, "InterColorProfile"},
    {34850, "ExposureProgram"},
    {34852, "SpectralSensitivity"},
    {34853, "GPSInfo"},
    {34855, "ISOSpeedRatings"},
    {34856, "OECF"},
    {34857, "Interlace"},
    {34858, "TimeZoneOffset"},
    {34859, "SelfTimerMode"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {37121, "ComponentsConfiguration"},
    {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"},
    {37378, "ApertureValue"},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue"},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode"},
    {37384, "LightSource"},
    {37385, "Flash"},
    {37386, "FocalLength"},
    {37387, "FlashEnergy"},
    {37388, "SpatialFrequencyResponse"},
    {37389, "Noise"},
    {37393, "ImageNumber"},
    {37394, "SecurityClassification"},
    {37395, "ImageHistory"},
    {37396, "SubjectLocation"},
    {37397, "ExposureIndex"},
    {37398, "TIFF/EPStandardID"},
    {37500, "MakerNote"},
    {37510, "UserComment"},
    {37520, "SubsecTime"},
    {37521, "SubsecTimeOriginal"},
    {37522, "SubsecTimeDigitized"},
    {40960, "FlashPixVersion"},
    {40961, "ColorSpace"},
    {40962, "ExifImageWidth"},
    {40963, "ExifImageHeight"},
    {40964, "RelatedSoundFile"},
    {40965, "ExifInteroperabilityOffset"},
    {41483, "FlashEnergy"},
    {41484, "SpatialFrequencyResponse"},
    {41486, "FocalPlaneXResolution"},
    {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit"},
    {41492, "SubjectLocation"},
    {41493, "ExposureIndex"},
    {41495, "SensingMethod"},
    {41728, "FileSource"},
    {41729, "SceneType"},
    {41730, "CFAPattern"},
};
// Maker note tables reuse the low numbers with their own meanings: 6 is "Image type" here, "GPS
// Altitude" in kNames0 and "CCD Sensitivity" in kNames2. A tag therefore means nothing without its
// kind, and the tables cannot be merged.
constexpr ExifName kNames1[] = {
    {6, "Image type"},
    {7, "Firmware version"},
    {8, "Image Number"},
    {9, "Owner name"},
    {10, "Camera serial number"},
    {15, "Custom Functions"},
};
// Separate from kNames3 although both kinds treat a miss alike, because the numbers disagree: 3 is
// "Quality" here and "Color Mode" there.
constexpr ExifName kNames2[] = {
    {3, "Quality"},
    {4, "Color Mode"},
    {5, "Image Adjustment"},
    {6, "CCD Sensitivity"},
    {7, "White balance"},
    {8, "Focus"},
    {10, "Digital Zoom"},
    {11, "Converter"},
};
// Spelling is particular to each table: this one has "Whitebalance", kNames2 "White balance" and
// kNames6 "White Balance". Making them uniform would change the text that callers compare.
constexpr ExifName kNames3[] = {
    {2, "ISO Setting"},
    {3, "Color Mode"},
    {4, "Quality"},
    {5, "Whitebalance"},
    {6, "Image Sharpening"},
    {7, "Focus Mode"},
    {8, "Flash Setting"},
    {15, "ISO Selection"},
    {16, "Data Dump"},
    {128, "Image Adjustment"},
    {130, "Adapter"},
    {133, "Manual Focus Distance"},
    {134, "Digital Zoom"},
    {136, "AF Focus Position"},
};
// The high numbers overlap the standard ones as well: 4096 is "Quality" here but
// "RelatedImageFileFormat" in kNames0.
constexpr ExifName kNames6[] = {
    {0, "Version"},
    {4096, "Quality"},
    {4097, "Sharpness"},
    {4098, "White Balance"},
    {4099, "Color"},
    {4100, "Tone"},
    {4112, "Flash Mode"},
    {4113, "Flash Strength"},
    {4128, "Macro"},
    {4129, "Focus mode"},
    {4144, "SlowSync"},
    {4145, "Picture Mode"},
    {4352, "ContTake/Bracket"},
    {4864, "Blur warning"},
    {4865, "Focus warning"},
    {4866, "AE warning"},
};
// Here 513 and 514 are "JpegQual" and "Macro", while kNames0 uses the same two for the offset and
// byte count of the embedded JPEG.
constexpr ExifName kNames7[] = {
    {512, "SpecialMode"},
    {513, "JpegQual"},
    {514, "Macro"},
    {516, "DigiZoom"},
    {519, "SoftwareRelease"},
    {520, "PictInfo"},
    {521, "CameraID"},
    {3840, "DataDump"},
    {4102, "Bracket Bias"},
};
// Numbers 8, 9 and 14 to 19 have no row, so they take the numbered substitute text in
// GetExifTagName.
constexpr ExifName kNames8[] = {
    {1, "RecordingMode"},
    {2, "Quality"},
    {3, "Focusing Mode"},
    {4, "Flash Mode"},
    {5, "Flash Intensity"},
    {6, "Object distance"},
    {7, "White Balance"},
    {10, "Digital Zoom"},
    {11, "Sharpness"},
    {12, "Contrast"},
    {13, "Saturation"},
    {20, "CCD Sensitivity"},
};

// The array size is deduced, so a row can be added without updating a count. The search is linear
// and returns the first match: rows need no sorting, but a second row with the same tag would
// never be reached. Names are not unique, for example "FlashEnergy" belongs to both 37387 and
// 41483 in kNames0, so a name cannot be turned back into one tag.
template <size_t N>
const char *Find(const ExifName (&table)[N], unsigned tag) {
    for (const ExifName &n : table)
        if (n.tag == tag) return n.name;
    return nullptr;
}

// The format must contain exactly one integer conversion, since tag is the only argument. The
// longest text used here stays well under 100 characters, and snprintf would cut a longer one
// short rather than overrun the buffer.
std::string Format(const char *format, unsigned tag) {
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, format, tag);
    return buffer;
}

}  // namespace

// The first switch selects the table and the second the substitute. A new kind needs a case in the
// first to have its names found; without one in the second it gets the generic hex text.
std::string GetExifTagName(unsigned tag, int kind) {
    const char *name = nullptr;
    switch (kind) {
    case kMakerNoteNone: name = Find(kNames0, tag); break;
    case kMakerNoteCanon: name = Find(kNames1, tag); break;
    case kMakerNoteNikonShort: name = Find(kNames2, tag); break;
    case kMakerNoteNikonPlain: name = Find(kNames3, tag); break;
    case kMakerNoteFuji: name = Find(kNames6, tag); break;
    case kMakerNoteOlympus: name = Find(kNames7, tag); break;
    case kMakerNoteCasio: name = Find(kNames8, tag); break;
    default: break;
    }
    // A null pointer, not an empty name, marks a miss, so this test must come before the pointer
    // is converted to a string.
    if (name) return name;
    switch (kind) {
    case kMakerNoteCanon: return Format("Canon Unknown %d", tag);
    case kMakerNoteFuji: return Format("Fuji Unknown %d", tag);
    case kMakerNoteOlympus: return Format("Olympus Unknown %d", tag);
    case kMakerNoteCasio: return Format("Casio Unknown %d", tag);
    // These two kinds give an empty string for an unlisted tag, such as 9 in either table, so
    // callers must be ready for a name without text.
    case kMakerNoteNikonShort:
    case kMakerNoteNikonPlain: return std::string();
    // Reached for standard tags and for kinds that have no table. The number is in hex, padded to
    // four characters with the prefix counted: 50000 gives "unknown tag (0xc350)" and 3 gives
    // "unknown tag ( 0x3)".
    default: return Format("unknown tag (%#4x)", tag);
    }
}
