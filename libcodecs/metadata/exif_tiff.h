// EXIF tags of a TIFF file: the directory itself and its EXIF sub-IFD, read
// by our own private-directory reader (libtiff's would turn rationals into
// floats), over the field table of the tags EXIF 2.2 defines.
#ifndef PX_LIBCODECS_METADATA_EXIF_TIFF_H
#define PX_LIBCODECS_METADATA_EXIF_TIFF_H

#include "core/io/cpxio.h"
#include "libcodecs/metadata/exif_parse.h"

#include <cstdint>
#include <tiffio.h>

// One field: tag, TIFF type, values expected (-1 any number), name.
struct ExifFieldInfo {
    unsigned tag;
    uint16_t type;
    int readCount;
    const char *name;
};
inline constexpr int kExifFieldCount = 117;
extern const ExifFieldInfo ExifFieldInfoTable[kExifFieldCount];

// Hands one recognised value list (count values of the field's type, in
// host order) on; 0 stops.
using PrivateTagCallback = int (*)(TIFF *tif, void *user, const ExifFieldInfo &field, uint32_t count,
                                   const void *values);

// Reads the directory at `offset` through the handle's source; false when
// it cannot be read or the callback stops it.
bool ReadPrivateIFD(TIFF *tif, CPXIO &io, uint64_t offset, const ExifFieldInfo *table, int rows,
                    PrivateTagCallback callback, void *user);

// Directory `directory` of the source into lists.ifd0 and its EXIF sub-IFD
// into lists.exif; FALSE with 3, 20 or 5.
BOOL ReadExifFromTiff(CPXIO &io, int directory, ExifLists &lists, int &error);

#endif
