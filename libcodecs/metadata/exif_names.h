// Names of EXIF tags (EXIF 2.2 and TIFF 6.0 numbers) and of the maker-note
// tags of a few camera makers.
#ifndef PX_LIBCODECS_METADATA_EXIF_NAMES_H
#define PX_LIBCODECS_METADATA_EXIF_NAMES_H

#include <string>

// Where a tag was found: the standard IFDs, or the maker note of a camera.
enum MakerNoteKind : int {
    kMakerNoteNone = 0,
    kMakerNoteCanon = 1,
    kMakerNoteNikonShort = 2,  // "Nikon" header, IFD 8 bytes in
    kMakerNoteNikonPlain = 3,  // no header
    kMakerNoteNikonMM = 4,     // "Nikon" header with an embedded Motorola TIFF header
    kMakerNoteNikonII = 5,     // the same in Intel order
    kMakerNoteFuji = 6,
    kMakerNoteOlympus = 7,
    kMakerNoteCasio = 8,
};

// The tag's name for that kind; tags without one get a text of their number
// (empty for the Nikon tables).
std::string GetExifTagName(unsigned tag, int kind);

#endif
