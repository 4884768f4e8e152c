/*
 * OLE Automation values off Windows: VARIANT, BSTR and one-dimensional
 * SAFEARRAY, with the functions the library's TIFF tag interface uses.
 *
 * Included by pexilar_win.h. As with the rest of the layer, the functions are
 * exported as Pxw + the Windows name and the Windows names map to them. The
 * layouts follow the documented 64-bit Windows ABI: a VARIANT is 24 bytes, a
 * BSTR points at UTF-16 text preceded by its length in bytes (32 bits) and
 * followed by a zero character.
 */
#ifndef PEXILAR_OLE_H
#define PEXILAR_OLE_H

#ifndef _WIN32

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t HRESULT;
typedef uint16_t VARTYPE;
typedef uint16_t OLECHAR;
typedef OLECHAR *BSTR;
typedef const OLECHAR *LPCOLESTR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int16_t VARIANT_BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008u)
#define DISP_E_BADINDEX ((HRESULT)0x8002000Bu)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000Du)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000
};

typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND;

/* fFeatures bits. */
#define FADF_HAVEVARTYPE 0x0080u
#define FADF_BSTR 0x0100u
#define FADF_VARIANT 0x0800u

typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void *pvData;
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;

typedef struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        BYTE bVal;
        char cVal;
        SHORT iVal;
        USHORT uiVal;
        INT intVal;
        UINT uintVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        double date;
        BSTR bstrVal;
        SAFEARRAY *parray;
        void *byref;
        struct {
            void *pvRecord;
            void *pRecInfo;
        } brecVal;
    };
} VARIANT, VARIANTARG;

PXW_API void PxwVariantInit(VARIANT *value);
/* Frees what the value owns (its BSTR, its SAFEARRAY) and makes it VT_EMPTY;
 * DISP_E_BADVARTYPE for a type it does not know (the value then untouched). */
PXW_API HRESULT PxwVariantClear(VARIANT *value);
/* Clears the destination, then copies the source deeply (text and arrays). */
PXW_API HRESULT PxwVariantCopy(VARIANT *destination, const VARIANT *source);

/* A new BSTR holding the zero-terminated text; null for null text or when no
 * memory is left. Freed with SysFreeString. */
PXW_API BSTR PxwSysAllocString(const OLECHAR *text);
PXW_API void PxwSysFreeString(BSTR text);
/* Characters in the text (its stored length), 0 for null. */
PXW_API UINT PxwSysStringLen(BSTR text);

/* A one-dimensional array of `count` zero-filled elements of `type` (VT_UI1,
 * VT_I1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_R4, VT_R8, VT_I8,
 * VT_UI8, VT_BOOL, VT_BSTR, VT_VARIANT), indexed from `lowerBound`; null for
 * other types or when no memory is left. */
PXW_API SAFEARRAY *PxwSafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
PXW_API HRESULT PxwSafeArrayAccessData(SAFEARRAY *array, void **data);
PXW_API HRESULT PxwSafeArrayUnaccessData(SAFEARRAY *array);
/* DISP_E_ARRAYISLOCKED while data access is outstanding. */
PXW_API HRESULT PxwSafeArrayDestroy(SAFEARRAY *array);
PXW_API HRESULT PxwSafeArrayCopy(SAFEARRAY *array, SAFEARRAY **copy);
/* Dimensions count from 1. */
PXW_API HRESULT PxwSafeArrayGetUBound(SAFEARRAY *array, UINT dimension, LONG *upperBound);

#ifdef __cplusplus
}
#endif

#ifndef PXW_NO_NAME_MAPPING
#define VariantInit PxwVariantInit
#define VariantClear PxwVariantClear
#define VariantCopy PxwVariantCopy
#define SysAllocString PxwSysAllocString
#define SysFreeString PxwSysFreeString
#define SysStringLen PxwSysStringLen
#define SafeArrayCreateVector PxwSafeArrayCreateVector
#define SafeArrayAccessData PxwSafeArrayAccessData
#define SafeArrayUnaccessData PxwSafeArrayUnaccessData
#define SafeArrayDestroy PxwSafeArrayDestroy
#define SafeArrayCopy PxwSafeArrayCopy
#define SafeArrayGetUBound PxwSafeArrayGetUBound
#endif

#endif /* _WIN32 */
#endif /* PEXILAR_OLE_H */
