/*
 * The layer's text: fonts (HFONT objects matched through fontconfig and
 * rendered by FreeType), ExtTextOut, text extents and metrics, and USER's
 * DrawTextEx. Included by pexilar_win.h off Windows; the Windows names map to
 * the "Pxw" functions declared here.
 *
 * Fonts: a LOGFONT's face name is looked up first among the font files added
 * with PxwAddFontFile, then through fontconfig with a fallback by the family
 * bits of lfPitchAndFamily (0x10 serif, 0x20 sans-serif, 0x30 monospace).
 * lfHeight < 0 asks for an em of -lfHeight pixels, > 0 for a character cell
 * (ascent + descent) of lfHeight pixels, 0 for a cell of 16 pixels. Weights
 * of 600 and up are bold, lfItalic asks for an italic face (both are made
 * up from the regular face when the match has none). Text is drawn
 * horizontally: lfEscapement and lfOrientation are kept but not applied.
 * ANSI text is Windows-1252; wide text is UTF-16 (surrogate pairs allowed).
 * Glyphs are drawn antialiased on surfaces of more than 8 bits unless
 * lfQuality is NONANTIALIASED_QUALITY, else as bilevel glyphs.
 */
#ifndef PEXILAR_WINTEXT_H
#define PEXILAR_WINTEXT_H

#ifndef PEXILAR_WIN_H
#error "include pexilar_win.h"
#endif

#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef char16_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef HGDIOBJ HFONT;

#define LF_FACESIZE 32

typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;

typedef struct tagLOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *LPLOGFONTW;

typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA;

typedef struct tagDRAWTEXTPARAMS {
    UINT cbSize;
    int iTabLength;   /* in average character widths */
    int iLeftMargin;  /* logical units */
    int iRightMargin;
    UINT uiLengthDrawn;  /* set: the characters processed */
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

#define OBJ_FONT 6
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

/* SetTextAlign */
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

/* ExtTextOut options */
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
#define ETO_GLYPH_INDEX 0x0010u
#define ETO_PDY 0x2000u

/* DrawTextEx formats */
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_EXPANDTABS 0x00000040u
#define DT_TABSTOP 0x00000080u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u
#define DT_INTERNAL 0x00001000u
#define DT_EDITCONTROL 0x00002000u
#define DT_PATH_ELLIPSIS 0x00004000u
#define DT_END_ELLIPSIS 0x00008000u
#define DT_MODIFYSTRING 0x00010000u
#define DT_RTLREADING 0x00020000u
#define DT_WORD_ELLIPSIS 0x00040000u
#define DT_NOFULLWIDTHCHARBREAK 0x00080000u
#define DT_HIDEPREFIX 0x00100000u
#define DT_PREFIXONLY 0x00200000u

/* ---- fonts ---- */
PXW_API HFONT PxwCreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
PXW_API HFONT PxwCreateFontIndirectA(const LOGFONTA *font);
PXW_API HFONT PxwCreateFontIndirectW(const LOGFONTW *font);
/* Adds the faces of a font file (TrueType, OpenType, a collection) to the
 * fonts a face name finds before fontconfig is asked, for every thread:
 * callers and tests pin the exact file a name draws with. Returns the number
 * of faces added (0: the file cannot be read as a font). */
PXW_API int PxwAddFontFile(LPCSTR path);

/* ---- text ---- */
/* UINT alignment flags (TA_*); the previous ones, GDI_ERROR for a bad DC.
 * TA_UPDATECP is stored but text is always drawn at the given point. */
PXW_API UINT PxwSetTextAlign(HDC dc, UINT align);
PXW_API UINT PxwGetTextAlign(HDC dc);
/* The text at (x, y) with the DC's font, text colour and background mode:
 * ETO_OPAQUE fills `rect` with the background colour first, ETO_CLIPPED
 * keeps the glyphs inside it; `dx` (may be null) gives each character's
 * advance in logical units (pairs of x and y advances with ETO_PDY);
 * ETO_GLYPH_INDEX takes the wide text as glyph indices of the font. */
PXW_API BOOL PxwExtTextOutA(HDC dc, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count,
                            const INT *dx);
PXW_API BOOL PxwExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *rect, LPCWSTR text, UINT count,
                            const INT *dx);
PXW_API BOOL PxwTextOutA(HDC dc, int x, int y, LPCSTR text, int count);
PXW_API BOOL PxwTextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
PXW_API BOOL PxwGetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE *size);
PXW_API BOOL PxwGetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE *size);
PXW_API BOOL PxwGetTextMetricsA(HDC dc, TEXTMETRICA *metrics);
/* The family name of the face the DC's font matched (NUL-terminated, cut to
 * `count` characters); its length, 0 for a bad DC or font. A null `name`
 * returns the length with its NUL. */
PXW_API int PxwGetTextFaceA(HDC dc, int count, LPSTR name);

/* Lines of text in a rectangle. `count` -1: the text ends at its NUL. The
 * text is never written (DT_MODIFYSTRING is ignored). Returns the height of
 * the text in logical units (with DT_VCENTER or DT_BOTTOM on a single line,
 * the offset from rect->top to the bottom of the text), 0 on failure. With
 * DT_CALCRECT nothing is drawn: the rectangle's right and bottom are set to
 * hold exactly what would be drawn from its left and top. DT_VCENTER and
 * DT_BOTTOM apply to DT_SINGLELINE text; CR, LF and CR LF break lines
 * otherwise (with DT_SINGLELINE they are dropped). */
PXW_API int PxwDrawTextExA(HDC dc, LPCSTR text, int count, RECT *rect, UINT format, DRAWTEXTPARAMS *params);
PXW_API int PxwDrawTextExW(HDC dc, LPCWSTR text, int count, RECT *rect, UINT format, DRAWTEXTPARAMS *params);
PXW_API int PxwDrawTextA(HDC dc, LPCSTR text, int count, RECT *rect, UINT format);
PXW_API int PxwDrawTextW(HDC dc, LPCWSTR text, int count, RECT *rect, UINT format);

#ifdef __cplusplus
}
#endif

#ifndef PXW_NO_NAME_MAPPING
#define CreateFontA PxwCreateFontA
#define CreateFont PxwCreateFontA
#define CreateFontIndirectA PxwCreateFontIndirectA
#define CreateFontIndirect PxwCreateFontIndirectA
#define CreateFontIndirectW PxwCreateFontIndirectW
#define SetTextAlign PxwSetTextAlign
#define GetTextAlign PxwGetTextAlign
#define ExtTextOutA PxwExtTextOutA
#define ExtTextOut PxwExtTextOutA
#define ExtTextOutW PxwExtTextOutW
#define TextOutA PxwTextOutA
#define TextOut PxwTextOutA
#define TextOutW PxwTextOutW
#define GetTextExtentPoint32A PxwGetTextExtentPoint32A
#define GetTextExtentPoint32 PxwGetTextExtentPoint32A
#define GetTextExtentPoint32W PxwGetTextExtentPoint32W
#define GetTextMetricsA PxwGetTextMetricsA
#define GetTextMetrics PxwGetTextMetricsA
#define GetTextFaceA PxwGetTextFaceA
#define GetTextFace PxwGetTextFaceA
#define DrawTextExA PxwDrawTextExA
#define DrawTextEx PxwDrawTextExA
#define DrawTextExW PxwDrawTextExW
#define DrawTextA PxwDrawTextA
#define DrawText PxwDrawTextA
#define DrawTextW PxwDrawTextW
#endif

#endif /* PEXILAR_WINTEXT_H */
