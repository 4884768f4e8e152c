/* Pexilar 3.0 public interface: EXIF. Include pexilar30.h. */
#ifndef PEXILAR30_EXIF_H
#define PEXILAR30_EXIF_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* The EXIF metadata of a JPEG file (its first APP1 "Exif" segment that
 * parses) or of a TIFF directory, read into a handle. Lists are selected by
 * bits: 1 IFD0, 2 EXIF sub-IFD, 4 interoperability, 8 IFD1 (thumbnail), 0x10
 * GPS, 0x20 maker note. Texts handed out are zero-terminated GlobalAlloc
 * blocks the caller frees; lengths do not count the zero. Errors: 5 null
 * arguments or a source that is neither JPEG nor TIFF, 38 invalid source, 1
 * no memory, 17 a failure while building a text, 56 no EXIF structure, 65 a
 * thumbnail or user comment that was asked for could not be kept. */

/* flags (JPEG): 1 keep the IFD1 JPEG thumbnail, 2 parse the maker note
 * (Canon, Nikon, Fuji, Olympus, Casio), 4 keep the raw user comment (without
 * it an "ASCII" user comment is read as text). A JPEG without EXIF data gives
 * null with error 0. */
PX3_API void *PX_STDCALL _PX3EXIFInitialize(HPX3IO source, int tiffDirectory, int flags);
/* The value text of the first tag with that number in the selected lists; a
 * tag not found gives TRUE with a null text. */
PX3_API BOOL PX_STDCALL _PX3EXIFGetString(void *handle, int tag, int selector, char **text, int *length);
/* One line per tag of the lists selected by flags' low bits: "tag, count,
 * name, value" (tag as %#4x), or with flags 0x100 "name, value". */
PX3_API BOOL PX_STDCALL _PX3EXIFGetTagList(void *handle, char **text, int *length, int flags);
/* The JPEG thumbnail kept by Initialize (flags 1). The block belongs to the
 * handle: do not free it. FALSE when none was kept. */
PX3_API BOOL PX_STDCALL _PX3EXIFGetThumbnail(void *handle, HGLOBAL *data, int *length);
/* A copy of the raw user comment kept by Initialize (flags 4), its 8-byte
 * character code included; the caller frees it. */
PX3_API BOOL PX_STDCALL _PX3EXIFGetUserComment(void *handle, HGLOBAL *data, int *length);
PX3_API BOOL PX_STDCALL _PX3EXIFRelease(void *handle);

#endif
