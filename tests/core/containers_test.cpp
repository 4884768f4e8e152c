// Containers, workers, exceptions and checked sizes.
#include "core/byte_order.h"
#include "core/checked_size.h"
#include "core/containers.h"
#include "core/exceptions.h"
#include "core/workers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// A repeated count keeps the block and its bytes, while a zero or negative count leaves the array
// empty with a null pointer.
TEST(PXArray, SetSizeKeepsContentsOnlyForTheSameCount) {
    PXArray<uint8_t> a;
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    uint8_t *p = a.SetSize(4);
    ASSERT_NE(p, nullptr);
    p[0] = 42;
    EXPECT_EQ(a.SetSize(4), p);
    EXPECT_EQ(a.Data()[0], 42);
    EXPECT_EQ(a.SetSize(0), nullptr);
    EXPECT_EQ(a.Size(), 0);
    // A negative count must act like zero, since turning it into an unsigned size would ask for a
    // huge block.
    EXPECT_EQ(a.SetSize(-3), nullptr);
    EXPECT_EQ(a.Size(), 0);
}

TEST(PXArray, AssignTailAndSetFromBuffer) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    PXArray<uint8_t> src, tail;
    ASSERT_TRUE(src.SetFromBuffer(bytes, 5));
    // The second argument is how many leading elements to skip: 3 of 5 leaves {4, 5}. Skipping all
    // 5 is a valid empty result, and skipping 6 is refused.
    EXPECT_TRUE(tail.AssignTail(src, 3));
    ASSERT_EQ(tail.Size(), 2);
    EXPECT_EQ(tail.Data()[0], 4);
    EXPECT_TRUE(tail.AssignTail(src, 5));
    EXPECT_EQ(tail.Size(), 0);
    EXPECT_FALSE(tail.AssignTail(src, 6));
    PXArray<uint8_t> copy(src);
    EXPECT_EQ(copy.Size(), 5);
    EXPECT_EQ(copy.Data()[4], 5);
    // The copy must have its own block, so that a write to one array does not show in the other.
    EXPECT_NE(copy.Data(), src.Data());
}

// Counts live instances, so a test can tell how many elements the vector has deleted. The count is
// static and must be back at 0 when a test ends.
struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(PXPtrVector, OwnsItsElementsAndChecksIndexes) {
    {
        PXPtrVector<Counted> v;
        EXPECT_EQ(v.Count(), 0);
        v.Add(new Counted);
        v.Add(new Counted);
        // A null pointer takes up a slot like any element, so Count is 3 while only two objects
        // are alive.
        v.Add(nullptr);
        EXPECT_EQ(v.Count(), 3);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_THROW(v.At(3), std::out_of_range);
        EXPECT_THROW(v.GetAt(-1), std::out_of_range);
        v.RemoveAt(0);
        EXPECT_EQ(Counted::alive, 1);
        v.Clear();
        EXPECT_EQ(Counted::alive, 0);
        // Left in the vector on purpose: the end of this block runs the destructor, which must
        // delete it before the last check.
        v.Add(new Counted);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Workers, TablesAreFilled) {
    ImageWorker w;
    EXPECT_EQ(w.error, 0);
    EXPECT_EQ(w.bitReverse[1], 128);
    EXPECT_EQ(w.bitReverse[0x0F], 0xF0);
    EXPECT_EQ(w.bitReverse[0xA5], 0xA5);
    // Bit i moves to bit 7 - i, so bit 0 lands on bit 7 and bit 6 on bit 1.
    EXPECT_EQ(w.bitReverse[0x01 | 0x40], 0x80 | 0x02);
    PointWorker p;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.bitMask[i], 1 << i);
}

TEST(PXException, CarriesMessageAndCode) {
    PXException e("bad marker", 9);
    EXPECT_STREQ(e.what(), "bad marker");
    EXPECT_EQ(e.Code(), 9);
    EXPECT_STREQ(PXException("").what(), "");
    EXPECT_EQ(PXException("x").Code(), 0);
}

TEST(CheckedSize, RefusesAboveTheCallerLimit) {
    EXPECT_EQ(CheckedSize({100, 200, 3}), 60000u);
    EXPECT_EQ(CheckedSize({0x7FFDEFFE}), 0x7FFDEFFEu);
    EXPECT_FALSE(CheckedSize({0x7FFDEFFF}));
    EXPECT_FALSE(CheckedSize({0x7FFDEFFE}, 1));
    // The product is 2^32, which 32-bit arithmetic would wrap to 0.
    EXPECT_FALSE(CheckedSize({65536, 65536}));
    EXPECT_FALSE(CheckedSize({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));  // no wrap to a small value
    EXPECT_EQ(CheckedSize({0, 0xFFFFFFFFu}), 0u);
    // 3 pixels of 24 bits are 72 bits or 9 bytes, rounded up to the next multiple of 4.
    EXPECT_EQ(CheckedRowBytes(3, 24, 4), 12u);
    EXPECT_EQ(CheckedRowBytes(5, 1, 4), 4u);
    EXPECT_EQ(CheckedRowBytes(9, 1, 1), 2u);
    // 2^30 pixels of 32 bits need 2^32 bytes, one more than 32 bits can hold.
    EXPECT_FALSE(CheckedRowBytes(0x40000000u, 32, 4));
}

TEST(ByteOrder, FieldsReadAndWriteInTheirOrder) {
    uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(ReadLE16(b), 0x3412);
    EXPECT_EQ(ReadBE16(b), 0x1234);
    EXPECT_EQ(ReadLE32(b), 0x78563412u);
    EXPECT_EQ(ReadBE32(b), 0x12345678u);
    uint32_t v;
    // Copying the raw bytes gives v the host's own order, so the expected value is the same on
    // little-endian and big-endian machines.
    std::memcpy(&v, b, 4);
    BigEndianToHost32(&v);
    EXPECT_EQ(v, 0x12345678u);
    uint16_t w;
    std::memcpy(&w, b, 2);
    BigEndianToHost16(&w);
    EXPECT_EQ(w, 0x1234);
    uint8_t out[4];
    WriteBE32(out, 0xA1B2C3D4u);
    EXPECT_EQ(ReadBE32(out), 0xA1B2C3D4u);
    WriteLE32(out, 0xA1B2C3D4u);
    EXPECT_EQ(ReadLE32(out), 0xA1B2C3D4u);
}

}  // namespace
