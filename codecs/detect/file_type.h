// Guessing a source's format from its first bytes, its file name and the
// trailers some formats carry.
#ifndef PX_CODECS_DETECT_FILE_TYPE_H
#define PX_CODECS_DETECT_FILE_TYPE_H

#include "core/io/cpxio.h"
#include "core/workers.h"

enum FileTypeCode : int {
    kFileUnknown = 0,
    kFileBmp = 1,
    kFileGif = 2,
    kFileJpeg = 3,
    kFilePng = 4,
    kFilePcx = 5,
    kFileTiff = 6,
    kFileWmf = 7,
    kFileEmf = 8,
    kFileKvx = 9,
    kFilePsd = 10,
    kFileZrlEnciphered = 11,
    kFileZrl = 12,
    kFileWbmp = 13,
    kFileTga = 14,
    kFilePhotoCdOverview = 15,
    kFilePhotoCdImage = 16,
    kFileJpeg2000 = 17,
    kFileJpeg2000At4 = 18,
    kFileOleCompound = 19,
};

struct FileTypeGuesser : BasicWorker {
    // Leaves the source's position wherever the probing ended.
    FileTypeCode Guess(CPXIO &io);
    // From the stored name of a source opened by file name: 13, 14 or 0.
    FileTypeCode ExtensionType(CPXIO &io);
};

#endif
