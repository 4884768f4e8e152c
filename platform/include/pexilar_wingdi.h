/*
 * The layer's GDI and USER services: GDI objects (bitmaps, DIB sections,
 * device contexts, palettes, brushes), a virtual screen, and bitmap
 * resources. Included by pexilar_win.h off Windows; the Windows names map to
 * the "Pxw" functions declared here.
 *
 * The screen is virtual: no display is opened. It is 1024 x 768 pixels of
 * 32 bits (96 dpi, 270 x 203 mm) unless PxwConfigureScreen selects the 8-bit
 * palette mode, and what is drawn on it through GetDC(NULL) stays in memory.
 */
#ifndef PEXILAR_WINGDI_H
#define PEXILAR_WINGDI_H

#ifndef PEXILAR_WIN_H
#error "include pexilar_win.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef DWORD COLORREF;
typedef struct PxwGdiObject_ *HGDIOBJ;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HPALETTE;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HDC;
typedef struct PxwWindow_ *HWND;
typedef struct PxwModule_ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct PxwResInfo_ *HRSRC;
typedef LONG *LPLONG;
typedef POINT *LPPOINT;
typedef RECT *LPRECT;
typedef const RECT *LPCRECT;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER;

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

/* biCompression */
#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u
#define CBM_INIT 4u

/* Raster operations the layer carries out. */
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define NOTSRCCOPY 0x00330008u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

/* GetDeviceCaps */
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define DT_RASDISPLAY 1

#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_STRETCHDIB 0x2000

/* Stock objects */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define DEFAULT_PALETTE 15

/* Background modes and map modes */
#define TRANSPARENT 1
#define OPAQUE 2
#define MM_TEXT 1
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

#define OBJ_PAL 5
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

/* Resources: an integer identifier passed where a name is expected. */
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)

/* ---- objects ---- */
PXW_API HGDIOBJ PxwGetStockObject(int which);
PXW_API BOOL PxwDeleteObject(HGDIOBJ object);
/* Returns the previous object of the same kind, or null: a bitmap that is
 * selected into another DC cannot be selected. */
PXW_API HGDIOBJ PxwSelectObject(HDC dc, HGDIOBJ object);
/* Bytes written into `buffer` (a BITMAP, a DIBSECTION for a DIB section
 * given room for one, a WORD entry count for a palette), or needed when
 * `buffer` is null; 0 for a bad handle or a buffer too small. */
PXW_API int PxwGetObjectA(HGDIOBJ object, int bytes, LPVOID buffer);
PXW_API DWORD PxwGetObjectType(HGDIOBJ object);
PXW_API BOOL PxwGdiFlush(void);

/* ---- device contexts ---- */
PXW_API HDC PxwGetDC(HWND window);
PXW_API int PxwReleaseDC(HWND window, HDC dc);
PXW_API HDC PxwCreateCompatibleDC(HDC dc);
PXW_API BOOL PxwDeleteDC(HDC dc);
PXW_API int PxwGetDeviceCaps(HDC dc, int index);
PXW_API COLORREF PxwSetBkColor(HDC dc, COLORREF colour);
PXW_API COLORREF PxwGetBkColor(HDC dc);
PXW_API COLORREF PxwSetTextColor(HDC dc, COLORREF colour);
PXW_API COLORREF PxwGetTextColor(HDC dc);
PXW_API int PxwSetBkMode(HDC dc, int mode);
PXW_API int PxwGetBkMode(HDC dc);
PXW_API int PxwSetStretchBltMode(HDC dc, int mode);
PXW_API int PxwGetStretchBltMode(HDC dc);
PXW_API int PxwSetMapMode(HDC dc, int mode);
PXW_API int PxwGetMapMode(HDC dc);
PXW_API BOOL PxwSetWindowExtEx(HDC dc, int x, int y, SIZE *previous);
PXW_API BOOL PxwSetViewportExtEx(HDC dc, int x, int y, SIZE *previous);
PXW_API BOOL PxwSetWindowOrgEx(HDC dc, int x, int y, POINT *previous);
PXW_API BOOL PxwSetViewportOrgEx(HDC dc, int x, int y, POINT *previous);
PXW_API BOOL PxwDPtoLP(HDC dc, LPPOINT points, int count);
PXW_API BOOL PxwLPtoDP(HDC dc, LPPOINT points, int count);
PXW_API COLORREF PxwGetPixel(HDC dc, int x, int y);
PXW_API COLORREF PxwSetPixel(HDC dc, int x, int y, COLORREF colour);

/* ---- bitmaps ---- */
PXW_API HBITMAP PxwCreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits);
PXW_API HBITMAP PxwCreateCompatibleBitmap(HDC dc, int width, int height);
PXW_API HBITMAP PxwCreateDIBSection(HDC dc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section,
                                    DWORD offset);
PXW_API HBITMAP PxwCreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                                  const BITMAPINFO *info, UINT usage);
PXW_API int PxwGetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void *bits, BITMAPINFO *info, UINT usage);
PXW_API int PxwSetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info,
                         UINT usage);

/* ---- transfers ---- */
PXW_API BOOL PxwBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                       DWORD rop);
PXW_API BOOL PxwStretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight, DWORD rop);
/* Returns the number of source lines drawn, 0 on failure. */
PXW_API int PxwStretchDIBits(HDC dest, int x, int y, int width, int height, int sourceX, int sourceY,
                             int sourceWidth, int sourceHeight, const void *bits, const BITMAPINFO *info,
                             UINT usage, DWORD rop);
PXW_API int PxwSetDIBitsToDevice(HDC dest, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                                 UINT startScan, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage);

/* ---- palettes and brushes ---- */
PXW_API HPALETTE PxwCreatePalette(const LOGPALETTE *palette);
PXW_API HPALETTE PxwSelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
PXW_API UINT PxwRealizePalette(HDC dc);
PXW_API UINT PxwGetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries);
PXW_API UINT PxwGetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY *entries);
PXW_API HBRUSH PxwCreateSolidBrush(COLORREF colour);
PXW_API int PxwFillRect(HDC dc, const RECT *rect, HBRUSH brush);

/* ---- rectangles ---- */
PXW_API BOOL PxwIntersectRect(RECT *out, const RECT *a, const RECT *b);
PXW_API BOOL PxwEqualRect(const RECT *a, const RECT *b);
PXW_API BOOL PxwSetRect(RECT *rect, int left, int top, int right, int bottom);

/* ---- metafiles ---- */
/* An enhanced metafile (EMF) and a Windows metafile (WMF) live in the layer's
 * handle table like every GDI object; DeleteEnhMetaFile and DeleteMetaFile
 * free them (DeleteObject does not). */
typedef struct PxwEnhMetaFile_ *HENHMETAFILE;
typedef struct PxwMetaFile_ *HMETAFILE;
typedef RECT RECTL;
typedef SIZE SIZEL;

typedef struct tagMETAFILEPICT {
    LONG mm;
    LONG xExt; /* hundredths of a millimetre in MM_ISOTROPIC and MM_ANISOTROPIC */
    LONG yExt;
    HMETAFILE hMF;
} METAFILEPICT;

/* The header record of an EMF: 108 bytes as the layer writes it (readers
 * meet 88- and 100-byte forms too). */
typedef struct tagENHMETAHEADER {
    DWORD iType;
    DWORD nSize;
    RECTL rclBounds; /* inclusive, device pixels of the reference DC */
    RECTL rclFrame;  /* inclusive, hundredths of a millimetre */
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;      /* the reference DC, pixels */
    SIZEL szlMillimeters; /* and millimetres */
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
} ENHMETAHEADER;

/* The 18-byte header of a Windows metafile (files store it packed). */
#pragma pack(push, 2)
typedef struct tagMETAHEADER {
    WORD mtType;
    WORD mtHeaderSize;
    WORD mtVersion;
    DWORD mtSize;
    WORD mtNoObjects;
    DWORD mtMaxRecord;
    WORD mtNoParameters;
} METAHEADER;
#pragma pack(pop)

/* Records the layer writes and converts. */
#define EMR_HEADER 1
#define EMR_SETWINDOWEXTEX 9
#define EMR_SETWINDOWORGEX 10
#define EMR_SETVIEWPORTEXTEX 11
#define EMR_SETVIEWPORTORGEX 12
#define EMR_EOF 14
#define EMR_SETMAPMODE 17
#define EMR_GDICOMMENT 70
#define EMR_SETDIBITSTODEVICE 80
#define EMR_STRETCHDIBITS 81
#define ENHMETA_SIGNATURE 0x464D4520u
#define META_EOF 0x0000
#define META_SETMAPMODE 0x0103
#define META_SETWINDOWORG 0x020B
#define META_SETWINDOWEXT 0x020C
#define META_SETVIEWPORTORG 0x020D
#define META_SETVIEWPORTEXT 0x020E
#define META_SETDIBTODEV 0x0D33
#define META_STRETCHDIB 0x0F43
#define OBJ_METAFILE 9
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

/* A DC that records what is drawn on it: map mode, window and viewport
 * calls, StretchDIBits and SetDIBitsToDevice (which report their line counts
 * as on any DC); other drawing on it does nothing. `reference` (null: the
 * screen) gives the device size the header records; `frame` (null: the
 * bounds of what is drawn) is in hundredths of a millimetre; `file`, when
 * given, receives the EMF at CloseEnhMetaFile; `description` is
 * "application\0title\0\0" or null. */
PXW_API HDC PxwCreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT *frame, LPCSTR description);
/* Ends the recording (the DC is gone) and returns the metafile, or null. */
PXW_API HENHMETAFILE PxwCloseEnhMetaFile(HDC dc);
/* An EMF file, checked record by record; null when it is not one. */
PXW_API HENHMETAFILE PxwGetEnhMetaFileA(LPCSTR file);
PXW_API HENHMETAFILE PxwSetEnhMetaFileBits(UINT size, const BYTE *bits);
/* Bytes of the EMF copied (all of them, into `bits` of `size` bytes), or
 * needed when `bits` is null; 0 for a bad handle or a buffer too small. */
PXW_API UINT PxwGetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE *bits);
/* Copies up to `size` bytes of the header record; null `header` gives its
 * size. 0 for a bad handle. */
PXW_API UINT PxwGetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER *header);
PXW_API BOOL PxwDeleteEnhMetaFile(HENHMETAFILE metafile);
/* Draws the picture with its frame fitted into `rect` (logical units). */
PXW_API BOOL PxwPlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT *rect);
/* A Windows metafile file; null for anything else, placeable files included
 * (their 22-byte header is not a metafile header). */
PXW_API HMETAFILE PxwGetMetaFileA(LPCSTR file);
PXW_API HMETAFILE PxwSetMetaFileBitsEx(UINT size, const BYTE *bits);
/* As PxwGetEnhMetaFileBits, for a Windows metafile. */
PXW_API UINT PxwGetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID bits);
PXW_API BOOL PxwDeleteMetaFile(HMETAFILE metafile);
/* An enhanced metafile of Windows metafile bits (a valid 18-byte header
 * first); its frame comes from `pict` (MM_ISOTROPIC or MM_ANISOTROPIC with
 * positive extents), else from the bits' window in pixels of `reference`. */
PXW_API HENHMETAFILE PxwSetWinMetaFileBits(UINT size, const BYTE *bits, HDC reference, const METAFILEPICT *pict);
/* The EMF as a Windows metafile in pixels of its reference device, map mode
 * `mapMode`, the window over its frame, then its DIB records; null `bits`
 * gives the size. 0 when a value does not fit the format's 16-bit fields. */
PXW_API UINT PxwGetWinMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE *bits, INT mapMode, HDC reference);

/* ---- the virtual screen ---- */
/* 32 (the default) or 8 bits per pixel; the screen's pixels are cleared to
 * black, and in 8-bit mode the system palette holds the 20 static colours. */
PXW_API BOOL PxwConfigureScreen(int bitsPerPixel);

/* ---- resources ---- */
/* A module holding resources; null names the default module. */
PXW_API HINSTANCE PxwCreateModule(void);
PXW_API BOOL PxwFreeModule(HINSTANCE module);
/* Adds (or replaces) one resource; type and name are strings or integer
 * identifiers. The data are copied. */
PXW_API BOOL PxwAddResource(HINSTANCE module, LPCSTR type, LPCSTR name, const void *data, DWORD size);
/* Adds every resource of a 32-bit .res file; FALSE (nothing added) when the
 * file cannot be read or is malformed. */
PXW_API BOOL PxwLoadResFile(HINSTANCE module, LPCSTR path);
PXW_API BOOL PxwLoadResMemory(HINSTANCE module, const void *data, DWORD size);
PXW_API HRSRC PxwFindResourceA(HINSTANCE module, LPCSTR name, LPCSTR type);
PXW_API HGLOBAL PxwLoadResource(HINSTANCE module, HRSRC resource);
PXW_API LPVOID PxwLockResource(HGLOBAL data);
PXW_API DWORD PxwSizeofResource(HINSTANCE module, HRSRC resource);
PXW_API BOOL PxwFreeResource(HGLOBAL data);

#ifdef __cplusplus
}
#endif

#ifndef PXW_NO_NAME_MAPPING
#define GetStockObject PxwGetStockObject
#define DeleteObject PxwDeleteObject
#define SelectObject PxwSelectObject
#define GetObjectA PxwGetObjectA
#define GetObject PxwGetObjectA
#define GetObjectType PxwGetObjectType
#define GdiFlush PxwGdiFlush
#define GetDC PxwGetDC
#define ReleaseDC PxwReleaseDC
#define CreateCompatibleDC PxwCreateCompatibleDC
#define DeleteDC PxwDeleteDC
#define GetDeviceCaps PxwGetDeviceCaps
#define SetBkColor PxwSetBkColor
#define GetBkColor PxwGetBkColor
#define SetTextColor PxwSetTextColor
#define GetTextColor PxwGetTextColor
#define SetBkMode PxwSetBkMode
#define GetBkMode PxwGetBkMode
#define SetStretchBltMode PxwSetStretchBltMode
#define GetStretchBltMode PxwGetStretchBltMode
#define SetMapMode PxwSetMapMode
#define GetMapMode PxwGetMapMode
#define SetWindowExtEx PxwSetWindowExtEx
#define SetViewportExtEx PxwSetViewportExtEx
#define SetWindowOrgEx PxwSetWindowOrgEx
#define SetViewportOrgEx PxwSetViewportOrgEx
#define DPtoLP PxwDPtoLP
#define LPtoDP PxwLPtoDP
#define GetPixel PxwGetPixel
#define SetPixel PxwSetPixel
#define CreateBitmap PxwCreateBitmap
#define CreateCompatibleBitmap PxwCreateCompatibleBitmap
#define CreateDIBSection PxwCreateDIBSection
#define CreateDIBitmap PxwCreateDIBitmap
#define GetDIBits PxwGetDIBits
#define SetDIBits PxwSetDIBits
#define BitBlt PxwBitBlt
#define StretchBlt PxwStretchBlt
#define StretchDIBits PxwStretchDIBits
#define SetDIBitsToDevice PxwSetDIBitsToDevice
#define CreatePalette PxwCreatePalette
#define SelectPalette PxwSelectPalette
#define RealizePalette PxwRealizePalette
#define GetPaletteEntries PxwGetPaletteEntries
#define GetSystemPaletteEntries PxwGetSystemPaletteEntries
#define CreateSolidBrush PxwCreateSolidBrush
#define FillRect PxwFillRect
#define IntersectRect PxwIntersectRect
#define EqualRect PxwEqualRect
#define SetRect PxwSetRect
#define FindResourceA PxwFindResourceA
#define FindResource PxwFindResourceA
#define LoadResource PxwLoadResource
#define LockResource PxwLockResource
#define SizeofResource PxwSizeofResource
#define FreeResource PxwFreeResource
#define CreateEnhMetaFileA PxwCreateEnhMetaFileA
#define CreateEnhMetaFile PxwCreateEnhMetaFileA
#define CloseEnhMetaFile PxwCloseEnhMetaFile
#define GetEnhMetaFileA PxwGetEnhMetaFileA
#define GetEnhMetaFile PxwGetEnhMetaFileA
#define SetEnhMetaFileBits PxwSetEnhMetaFileBits
#define GetEnhMetaFileBits PxwGetEnhMetaFileBits
#define GetEnhMetaFileHeader PxwGetEnhMetaFileHeader
#define DeleteEnhMetaFile PxwDeleteEnhMetaFile
#define PlayEnhMetaFile PxwPlayEnhMetaFile
#define GetMetaFileA PxwGetMetaFileA
#define GetMetaFile PxwGetMetaFileA
#define SetMetaFileBitsEx PxwSetMetaFileBitsEx
#define GetMetaFileBitsEx PxwGetMetaFileBitsEx
#define DeleteMetaFile PxwDeleteMetaFile
#define SetWinMetaFileBits PxwSetWinMetaFileBits
#define GetWinMetaFileBits PxwGetWinMetaFileBits
#endif

#endif /* PEXILAR_WINGDI_H */
