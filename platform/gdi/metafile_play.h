// Playing metafile records onto a device context: the drawing half of
// PlayEnhMetaFile, kept apart from the metafile objects that hold the bytes.
#ifndef PX_PLATFORM_GDI_METAFILE_PLAY_H
#define PX_PLATFORM_GDI_METAFILE_PLAY_H

#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>

namespace pxw {

// Plays the records of an enhanced metafile (`bytes` from its header record
// on, `size` bytes, already checked by the caller to start with a valid
// header) onto `hdc`, its frame fitted into `dest` (logical units of hdc).
// False when the records cannot be played.
bool PlayEmfRecords(HDC hdc, const uint8_t *bytes, size_t size, const RECT &dest);

// Plays the records of a Windows metafile (`bytes` from its 18-byte header
// on, no placeable header) onto `hdc`, fitted into `dest`; `mapMode`,
// `xExt` and `yExt` are those of the METAFILEPICT the metafile was set with
// (extents in hundredths of a millimetre for MM_ANISOTROPIC and
// MM_ISOTROPIC; zero or negative: the picture's own window decides).
bool PlayWmfRecords(HDC hdc, const uint8_t *bytes, size_t size, int mapMode, int32_t xExt, int32_t yExt,
                    const RECT &dest);

}  // namespace pxw

#endif
