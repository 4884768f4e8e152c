/*
 * The small Windows layer the library and its callers use off Windows.
 *
 * On Windows this header simply includes <windows.h>. Elsewhere it defines the
 * Windows types that cross the library's interface, declares our own
 * implementations of the kernel services under the prefix "Pxw", and maps the
 * Windows names to them, so that library code and callers write GlobalFree(h)
 * as they would on Windows without clashing with any other compatibility layer
 * in the same process.
 */
#ifndef PEXILAR_WIN_H
#define PEXILAR_WIN_H

#ifdef _WIN32
#include <windows.h>
#include <oleauto.h>
#define PX_STDCALL __stdcall
#else

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling convention of every export: stdcall on 32-bit Windows, the
 * platform's default elsewhere. */
#define PX_STDCALL

#if defined(PXW_BUILDING)
#define PXW_API __attribute__((visibility("default")))
#else
#define PXW_API
#endif

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef uint32_t UINT32;
typedef int32_t INT32;
typedef int32_t INT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef size_t SIZE_T;
typedef void *HANDLE;
typedef HANDLE HGLOBAL;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef DWORD *LPDWORD;
typedef LONG *PLONG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE;

/* ---- global heap ---- */
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

/* Every handle of this heap is the block's address (fixed or moveable), so
 * GlobalLock returns the handle itself. */
PXW_API HGLOBAL PxwGlobalAlloc(UINT flags, SIZE_T bytes);
PXW_API HGLOBAL PxwGlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
PXW_API SIZE_T PxwGlobalSize(HGLOBAL mem);
/* Returns null on success, the handle when it is not a live block. */
PXW_API HGLOBAL PxwGlobalFree(HGLOBAL mem);
PXW_API LPVOID PxwGlobalLock(HGLOBAL mem);
PXW_API BOOL PxwGlobalUnlock(HGLOBAL mem);

/* ---- last error ---- */
PXW_API DWORD PxwGetLastError(void);
PXW_API void PxwSetLastError(DWORD code);

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_HANDLE_EOF 38u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_NEGATIVE_SEEK 131u

/* ---- thread-local storage ---- */
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
PXW_API DWORD PxwTlsAlloc(void);
PXW_API LPVOID PxwTlsGetValue(DWORD index);
PXW_API BOOL PxwTlsSetValue(DWORD index, LPVOID value);
PXW_API BOOL PxwTlsFree(DWORD index);

/* ---- critical sections (recursive, as on Windows) ---- */
typedef struct PxwCriticalSection {
    /* Large and aligned enough for the host's mutex; opaque to callers. */
    uint64_t opaque[8];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
PXW_API void PxwInitializeCriticalSection(LPCRITICAL_SECTION cs);
PXW_API void PxwEnterCriticalSection(LPCRITICAL_SECTION cs);
PXW_API void PxwLeaveCriticalSection(LPCRITICAL_SECTION cs);
PXW_API void PxwDeleteCriticalSection(LPCRITICAL_SECTION cs);

/* ---- file handles ---- */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_APPEND_DATA 0x00000004u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define FILE_TYPE_UNKNOWN 0u
#define FILE_TYPE_DISK 1u
#define FILE_TYPE_CHAR 2u
#define FILE_TYPE_PIPE 3u

/* Opens or creates a file. Access: GENERIC_READ, GENERIC_WRITE and/or
 * FILE_APPEND_DATA (every write goes to the end). Share mode, security and
 * template are accepted and ignored. */
PXW_API HANDLE PxwCreateFileA(LPCSTR name, DWORD access, DWORD share, void *security,
                              DWORD disposition, DWORD attributes, HANDLE templateFile);
/* Frees a file handle; a handle from _get_osfhandle leaves its descriptor open. */
PXW_API BOOL PxwCloseHandle(HANDLE handle);
/* A HANDLE over a descriptor the caller already has (the runtime's
 * _get_osfhandle). The caller keeps the descriptor; CloseHandle frees only the
 * wrapper. Returns INVALID_HANDLE_VALUE (as an integer) for a bad descriptor. */
PXW_API intptr_t Pxw_get_osfhandle(int fd);
PXW_API BOOL PxwReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, void *overlapped);
PXW_API BOOL PxwWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, void *overlapped);
PXW_API DWORD PxwSetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
PXW_API DWORD PxwGetFileSize(HANDLE file, LPDWORD sizeHigh);
PXW_API DWORD PxwGetFileType(HANDLE file);
PXW_API BOOL PxwFlushFileBuffers(HANDLE file);

#ifdef __cplusplus
}
#endif

#ifndef PXW_NO_NAME_MAPPING
#define GlobalAlloc PxwGlobalAlloc
#define GlobalReAlloc PxwGlobalReAlloc
#define GlobalSize PxwGlobalSize
#define GlobalFree PxwGlobalFree
#define GlobalLock PxwGlobalLock
#define GlobalUnlock PxwGlobalUnlock
#define GetLastError PxwGetLastError
#define SetLastError PxwSetLastError
#define TlsAlloc PxwTlsAlloc
#define TlsGetValue PxwTlsGetValue
#define TlsSetValue PxwTlsSetValue
#define TlsFree PxwTlsFree
#define InitializeCriticalSection PxwInitializeCriticalSection
#define EnterCriticalSection PxwEnterCriticalSection
#define LeaveCriticalSection PxwLeaveCriticalSection
#define DeleteCriticalSection PxwDeleteCriticalSection
#define CreateFileA PxwCreateFileA
#define CloseHandle PxwCloseHandle
#define _get_osfhandle Pxw_get_osfhandle
#define ReadFile PxwReadFile
#define WriteFile PxwWriteFile
#define SetFilePointer PxwSetFilePointer
#define GetFileSize PxwGetFileSize
#define GetFileType PxwGetFileType
#define FlushFileBuffers PxwFlushFileBuffers
#endif

/* GDI and USER: objects, DCs, the virtual screen, resources. */
#include "pexilar_wingdi.h"
/* Fonts, ExtTextOut and DrawTextEx. */
#include "pexilar_wintext.h"
/* VARIANT, BSTR and SAFEARRAY. */
#include "pexilar_ole.h"

#endif /* _WIN32 */
#endif /* PEXILAR_WIN_H */
