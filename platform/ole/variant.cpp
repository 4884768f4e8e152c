// OLE Automation values: BSTR text, one-dimensional SAFEARRAYs and VARIANTs.
//
// A BSTR is allocated as {32-bit byte length, UTF-16 text, zero character}
// and points at the text. A SAFEARRAY is preceded by a small hidden record
// holding its element type, as FADF_HAVEVARTYPE arrays are on Windows, and
// its data lives in a second block.
#include "pexilar_win.h"

#include <cstdlib>
#include <cstring>

namespace {

// Creates, copies and frees BSTRs, vectors and the contents of VARIANTs, keeping the length or
// type record just before the pointer handed out. Ownership is deep: clearing a VARIANT frees its
// text or array, destroying an array clears its elements, and copying duplicates both, so these
// calls recurse through arrays of VARIANTs. By-reference values are the exception, being neither
// duplicated nor freed. Accessing an array's data raises a lock count that must return to zero
// before the array can be destroyed.
constexpr uint32_t kArrayMagic = 0x50584131;  // tells our arrays from foreign pointers

// The alignment pads the record to 16 bytes, so the SAFEARRAY placed after it stays 16-byte
// aligned whenever the block is.
struct alignas(16) ArrayPrefix {
    uint32_t magic;
    VARTYPE type;
};

ArrayPrefix *PrefixOf(SAFEARRAY *array) {
    return reinterpret_cast<ArrayPrefix *>(reinterpret_cast<unsigned char *>(array) - sizeof(ArrayPrefix));
}

// The magic number is read from in front of the array, so that memory must be readable for any
// non-null pointer passed in.
bool IsOurArray(SAFEARRAY *array) {
    return array && PrefixOf(array)->magic == kArrayMagic && array->cDims == 1;
}

// Element size for the types a vector may hold; 0 for the others.
ULONG ElementSize(VARTYPE type) {
    switch (type) {
        case VT_UI1:
        case VT_I1: return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR: return 4;
        case VT_R8:
        case VT_I8:
        case VT_UI8:
        case VT_DATE:
        case VT_CY: return 8;
        case VT_BSTR: return sizeof(BSTR);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

BSTR AllocStringBytes(const OLECHAR *text, size_t chars) {
    // Keeps the whole block, with its 4-byte length and terminator, below 2 GB. The largest count
    // is 1073741819 characters: 2147483638 bytes of text and 2147483644 in all.
    if (chars > (0x7FFFFFFFu - 8) / sizeof(OLECHAR)) return nullptr;
    const size_t bytes = chars * sizeof(OLECHAR);
    // For the text "ab" this is 10 bytes: the length 4 at offset 0, the text at offset 4 and the
    // terminator at offset 8. The length leaves out the terminator.
    auto *block = static_cast<unsigned char *>(std::malloc(4 + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, 4);
    BSTR s = reinterpret_cast<BSTR>(block + 4);
    // A null text with a nonzero count gives a string of that length filled with zeros.
    if (text && bytes) std::memcpy(s, text, bytes);
    else if (bytes) std::memset(s, 0, bytes);
    s[chars] = 0;
    return s;
}

uint32_t ByteLength(BSTR text) {
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<unsigned char *>(text) - 4, 4);
    return length;
}

// Frees what the elements of a vector own (texts, values).
void ClearElements(SAFEARRAY *array) {
    if (!array->pvData) return;
    const VARTYPE type = PrefixOf(array)->type;
    const ULONG n = array->rgsabound[0].cElements;
    if (type == VT_BSTR) {
        auto *items = static_cast<BSTR *>(array->pvData);
        for (ULONG i = 0; i < n; ++i) {
            PxwSysFreeString(items[i]);
            items[i] = nullptr;
        }
    } else if (type == VT_VARIANT) {
        auto *items = static_cast<VARIANT *>(array->pvData);
        for (ULONG i = 0; i < n; ++i) PxwVariantClear(&items[i]);
    }
}

// VT_BSTR counts as known here although it owns memory, so callers must handle it themselves. A
// type with VT_ARRAY or VT_BYREF set matches no case, and those flags have to be tested first.
bool KnownScalarType(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_ERROR:
        case VT_BOOL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT: return true;
        default: return false;
    }
}

}  // namespace

extern "C" {

BSTR PxwSysAllocString(const OLECHAR *text) {
    // Null stays null, while an empty text gets a real block of length 0.
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    return AllocStringBytes(text, n);
}

void PxwSysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char *>(text) - 4);
}

UINT PxwSysStringLen(BSTR text) { return text ? ByteLength(text) / sizeof(OLECHAR) : 0; }

SAFEARRAY *PxwSafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count) {
    const ULONG size = ElementSize(type);
    if (size == 0) return nullptr;
    // Multiplied in 64 bits so the limit below sees the true size: 536870912 elements of 8 bytes
    // make 4294967296, which would wrap to 0 in 32 bits.
    const uint64_t bytes = static_cast<uint64_t>(size) * count;
    if (bytes > 0x7FFFFFFFu) return nullptr;
    auto *block = static_cast<unsigned char *>(std::calloc(1, sizeof(ArrayPrefix) + sizeof(SAFEARRAY)));
    if (!block) return nullptr;
    // Zero filling makes each element a null BSTR or a VT_EMPTY VARIANT, so an array filled only
    // in part can be destroyed. An empty vector still gets one byte, so null can only mean
    // failure.
    void *data = std::calloc(1, bytes ? static_cast<size_t>(bytes) : 1);
    if (!data) {
        std::free(block);
        return nullptr;
    }
    auto *prefix = reinterpret_cast<ArrayPrefix *>(block);
    prefix->magic = kArrayMagic;
    prefix->type = type;
    auto *array = reinterpret_cast<SAFEARRAY *>(block + sizeof(ArrayPrefix));
    array->cDims = 1;
    array->fFeatures = static_cast<USHORT>(FADF_HAVEVARTYPE | (type == VT_BSTR ? FADF_BSTR : 0) |
                                           (type == VT_VARIANT ? FADF_VARIANT : 0));
    array->cbElements = size;
    array->pvData = data;
    array->rgsabound[0].cElements = count;
    array->rgsabound[0].lLbound = lowerBound;
    return array;
}

HRESULT PxwSafeArrayAccessData(SAFEARRAY *array, void **data) {
    if (!IsOurArray(array) || !data) return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT PxwSafeArrayUnaccessData(SAFEARRAY *array) {
    if (!IsOurArray(array)) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT PxwSafeArrayDestroy(SAFEARRAY *array) {
    if (!array) return S_OK;
    if (!IsOurArray(array)) return E_INVALIDARG;
    // Tested before anything is freed, so a refused call leaves the array whole.
    if (array->cLocks) return DISP_E_ARRAYISLOCKED;
    ClearElements(array);
    std::free(array->pvData);
    ArrayPrefix *prefix = PrefixOf(array);
    prefix->magic = 0;
    std::free(prefix);
    return S_OK;
}

HRESULT PxwSafeArrayCopy(SAFEARRAY *array, SAFEARRAY **copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    if (!array) return S_OK;
    if (!IsOurArray(array)) return E_INVALIDARG;
    const VARTYPE type = PrefixOf(array)->type;
    const ULONG n = array->rgsabound[0].cElements;
    // The copy keeps the lower bound but starts with a lock count of zero, even if the source is
    // locked.
    SAFEARRAY *out = PxwSafeArrayCreateVector(type, array->rgsabound[0].lLbound, n);
    if (!out) return E_OUTOFMEMORY;
    if (type == VT_BSTR) {
        auto *from = static_cast<BSTR *>(array->pvData);
        auto *to = static_cast<BSTR *>(out->pvData);
        for (ULONG i = 0; i < n; ++i) {
            if (!from[i]) continue;
            // The length comes from the stored prefix, so zero characters inside the text are
            // copied too.
            to[i] = AllocStringBytes(from[i], PxwSysStringLen(from[i]));
            if (!to[i]) {
                // Elements not reached yet are still null, so this frees just the texts copied so
                // far.
                PxwSafeArrayDestroy(out);
                return E_OUTOFMEMORY;
            }
        }
    } else if (type == VT_VARIANT) {
        auto *from = static_cast<VARIANT *>(array->pvData);
        auto *to = static_cast<VARIANT *>(out->pvData);
        for (ULONG i = 0; i < n; ++i) {
            // The target element is still VT_EMPTY, so the clearing done inside PxwVariantCopy has
            // nothing to free.
            HRESULT hr = PxwVariantCopy(&to[i], &from[i]);
            if (FAILED(hr)) {
                PxwSafeArrayDestroy(out);
                return hr;
            }
        }
    } else if (n) {
        std::memcpy(out->pvData, array->pvData, static_cast<size_t>(n) * array->cbElements);
    }
    *copy = out;
    return S_OK;
}

HRESULT PxwSafeArrayGetUBound(SAFEARRAY *array, UINT dimension, LONG *upperBound) {
    if (!IsOurArray(array) || !upperBound) return E_INVALIDARG;
    if (dimension != 1) return DISP_E_BADINDEX;
    // A lower bound of 0 with 5 elements gives 4, and with none gives -1, one below the lower
    // bound. Widening to a signed 64-bit value first keeps the unsigned count from turning the sum
    // unsigned.
    const int64_t ub = static_cast<int64_t>(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1;
    *upperBound = static_cast<LONG>(ub);
    return S_OK;
}

void PxwVariantInit(VARIANT *value) {
    if (value) std::memset(value, 0, sizeof *value);
}

HRESULT PxwVariantClear(VARIANT *value) {
    if (!value) return E_INVALIDARG;
    const VARTYPE vt = value->vt;
    // By-reference is tested before VT_ARRAY because a type may carry both flags, and then the
    // array belongs to someone else.
    if (vt & VT_BYREF) {
        // The value refers to storage it does not own.
    } else if (vt & VT_ARRAY) {
        HRESULT hr = PxwSafeArrayDestroy(value->parray);
        // A locked array ends the call here with the value unchanged, still owning the array.
        if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
        PxwSysFreeString(value->bstrVal);
    } else if (!KnownScalarType(vt)) {
        return DISP_E_BADVARTYPE;
    }
    // All zeros is VT_EMPTY, so clearing the value again frees nothing.
    std::memset(value, 0, sizeof *value);
    return S_OK;
}

HRESULT PxwVariantCopy(VARIANT *destination, const VARIANT *source) {
    if (!destination || !source) return E_INVALIDARG;
    // Copying a value onto itself needs no work, and going on would clear the source along with
    // the destination.
    if (destination == source) return S_OK;
    const VARTYPE vt = source->vt;
    if (!(vt & (VT_BYREF | VT_ARRAY)) && !KnownScalarType(vt)) return DISP_E_BADVARTYPE;
    // This is the whole copy for scalars and by-reference values. For owned text and arrays the
    // pointer is replaced below by a duplicate.
    VARIANT copy = *source;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            HRESULT hr = PxwSafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(hr)) return hr;
        } else if (vt == VT_BSTR && source->bstrVal) {
            copy.bstrVal = AllocStringBytes(source->bstrVal, PxwSysStringLen(source->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        }
    }
    // The destination is cleared only once the duplicate is complete. A failed duplication thus
    // leaves it untouched, and the source may even be an element of the array being released.
    HRESULT hr = PxwVariantClear(destination);
    if (FAILED(hr)) {
        VARIANT undo = copy;
        // Frees the duplicate when the destination cannot be cleared, for example because it holds
        // a locked array. A by-reference copy owns nothing and is skipped.
        if (!(vt & VT_BYREF)) PxwVariantClear(&undo);
        return hr;
    }
    *destination = copy;
    return S_OK;
}

}  // extern "C"
