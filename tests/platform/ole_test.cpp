// The OLE layer: BSTR text, vectors and VARIANT copies.
#include "pexilar_win.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Ole, LayoutsAndStrings) {
    EXPECT_EQ(sizeof(VARIANT), 24u);
    const OLECHAR text[] = {'a', 0x00E9, 'z', 0};
    BSTR s = SysAllocString(text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[1], 0x00E9);
    EXPECT_EQ(s[3], 0);
    uint32_t prefix;
    // The length prefix sits in the four bytes ahead of the pointer and counts bytes without the
    // terminator: 3 units of 2 bytes give 6.
    std::memcpy(&prefix, reinterpret_cast<char *>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);  // bytes
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(s);
    SysFreeString(nullptr);
}

TEST(Ole, VectorsAndVariantCopies) {
    SAFEARRAY *a = SafeArrayCreateVector(VT_UI2, 0, 3);
    ASSERT_NE(a, nullptr);
    void *data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
    static_cast<uint16_t *>(data)[2] = 77;
    // The open data access locks the vector, so destroying it is refused and `a` stays usable; one
    // unaccess drops the lock, and a second finds none to drop.
    EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
    LONG ub = 0;
    EXPECT_EQ(SafeArrayGetUBound(a, 1, &ub), S_OK);
    // Lower bound 0 plus 3 elements puts the last index at 2; dimension 2 does not exist in a
    // vector.
    EXPECT_EQ(ub, 2);
    EXPECT_EQ(SafeArrayGetUBound(a, 2, &ub), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);

    VARIANT v, copy;
    VariantInit(&v);
    VariantInit(&copy);
    v.vt = VT_ARRAY | VT_UI2;
    // From here v owns the vector: clearing v destroys it, so `a` gets no destroy call of its own.
    v.parray = a;
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    ASSERT_NE(copy.parray, a);
    ASSERT_EQ(SafeArrayAccessData(copy.parray, &data), S_OK);
    EXPECT_EQ(static_cast<uint16_t *>(data)[2], 77);
    SafeArrayUnaccessData(copy.parray);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    // A BSTR copies deeply; the copy outlives the original.
    const OLECHAR hi[] = {'h', 'i', 0};
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(hi);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);  // clears the array copy first
    EXPECT_NE(copy.bstrVal, v.bstrVal);
    VariantClear(&v);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 2u);
    EXPECT_EQ(copy.bstrVal[1], 'i');
    VariantClear(&copy);

    // Vectors of texts free their texts.
    SAFEARRAY *texts = SafeArrayCreateVector(VT_BSTR, 1, 2);
    ASSERT_EQ(SafeArrayAccessData(texts, &data), S_OK);
    // The data pointer is indexed from 0 although the lower bound is 1; the second slot stays
    // null, which copy and destroy must accept.
    static_cast<BSTR *>(data)[0] = SysAllocString(hi);
    SafeArrayUnaccessData(texts);
    SAFEARRAY *texts2 = nullptr;
    ASSERT_EQ(SafeArrayCopy(texts, &texts2), S_OK);
    // The source goes first, so the copy's text can only be read if it was duplicated.
    EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
    SafeArrayAccessData(texts2, &data);
    EXPECT_EQ(SysStringLen(static_cast<BSTR *>(data)[0]), 2u);
    SafeArrayUnaccessData(texts2);
    EXPECT_EQ(SafeArrayGetUBound(texts2, 1, &ub), S_OK);
    EXPECT_EQ(ub, 2);
    EXPECT_EQ(SafeArrayDestroy(texts2), S_OK);

    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

}  // namespace
