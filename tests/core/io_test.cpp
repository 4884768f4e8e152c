// Sources and destinations: the five kinds through the exports and CPXIO.
#include "core/errors.h"
#include "core/io/cpxio.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#endif

namespace {

// One step of a seek sequence. The position after a step is where the next one starts, so the
// order of the rows matters.
struct SeekCase {
    INT32 offset;
    UINT32 origin;
    bool ok;
    UINT32 position;  // afterwards
};

TEST(MemorySource, SeeksStayInsideTheBlock) {
    unsigned char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    HPX3IO src = _PX3OpenMemorySource(block, sizeof block);
    ASSERT_NE(src, nullptr);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end; 3 is
    // refused. From the start or the current position the target must be below 10, so offset 10
    // fails while 9 works. From the end, offset 0 is allowed and puts the position at 10. A
    // refused seek leaves the position alone: at 9, moving by -10 would give -1, so it stays 9.
    const SeekCase cases[] = {
        {10, 0, false, 0}, {0, 0, true, 0},  {10, 1, false, 0}, {9, 1, true, 9}, {-10, 1, false, 9},
        {1, 2, false, 9},  {-11, 2, false, 9}, {-10, 2, true, 0}, {0, 2, true, 10}, {0, 3, false, 10},
    };
    for (const SeekCase &c : cases) {
        EXPECT_EQ(_PX3Seek(src, c.offset, c.origin) != 0, c.ok) << c.offset << "," << c.origin;
        UINT32 pos = 99;
        ASSERT_TRUE(_PX3GetPos(src, &pos));
        EXPECT_EQ(pos, c.position) << c.offset << "," << c.origin;
    }
    unsigned char byte = 0;
    // The loop left the position at 10, just past the last byte, so there is nothing to read.
    EXPECT_EQ(_PX3Read(src, &byte, 1), 0u);
    EXPECT_TRUE(_PX3EOF(src));
    ASSERT_TRUE(_PX3Seek(src, 9, 0));
    EXPECT_FALSE(_PX3EOF(src));
    unsigned char two[2] = {};
    // A read that crosses the end delivers what is left, here one byte of the two asked for.
    EXPECT_EQ(_PX3Read(src, two, 2), 1u);
    EXPECT_EQ(two[0], 9);
    EXPECT_FALSE(_PX3Write(src, two, 1));  // sources refuse writes
    UINT32 size = 0;
    EXPECT_TRUE(_PX3GetSize(src, &size));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(_PX3CloseSource(src), 10u);
    EXPECT_EQ(_PX3GetLastError(), 0);
}

// Follows three numbers: the fixed capacity, the current position, and the highest position
// reached, which is reported as the size.
TEST(MemoryDest, NeverGrowsAndCountsWhatWasWritten) {
    unsigned char block[10] = {};
    HPX3IO dest = _PX3OpenMemoryDest(block, sizeof block, FALSE);
    ASSERT_NE(dest, nullptr);
    EXPECT_TRUE(_PX3Write(dest, "0123456789", 10));
    EXPECT_FALSE(_PX3Write(dest, "x", 1));
    UINT32 size = 0;
    ASSERT_TRUE(_PX3GetSize(dest, &size));
    EXPECT_EQ(size, 10u);
    ASSERT_TRUE(_PX3Seek(dest, 0, 0));
    EXPECT_TRUE(_PX3Write(dest, "ab", 2));
    // Reads end at what was written.
    unsigned char back[10] = {};
    // The position is 2 after the rewrite and the size is still 10, so 8 bytes remain.
    EXPECT_EQ(_PX3Read(dest, back, 10), 8u);
    EXPECT_EQ(std::memcmp(block, "ab23456789", 10), 0);
    EXPECT_EQ(_PX3CloseDest(dest), 10u);

    // A write that does not fit writes nothing.
    unsigned char small[4] = {7, 7, 7, 7};
    dest = _PX3OpenMemoryDest(small, sizeof small, FALSE);
    EXPECT_TRUE(_PX3Write(dest, "ab", 2));
    // Position 2 plus 3 bytes exceeds the 4 available. The write is refused as a whole, so even
    // the two bytes that had room keep their 7.
    EXPECT_FALSE(_PX3Write(dest, "cde", 3));
    EXPECT_EQ(small[2], 7);
    // Seeking forward raises what counts as written.
    EXPECT_TRUE(_PX3Seek(dest, 3, 0));
    // The result is 3 although only two bytes were stored, because the seek moved the high mark.
    EXPECT_EQ(_PX3CloseDest(dest), 3u);
}

TEST(NullDest, CountsBytesAndDeliversZerosOnRequest) {
    // With 0 reads deliver nothing, and with 1, further down, they deliver zero bytes.
    HPX3IO dest = _PX3OpenNullDest(0);
    unsigned char buf[16];
    // The pattern makes the zeros checked later prove that the second read filled the buffer.
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(_PX3Read(dest, buf, 16), 0u);
    std::vector<unsigned char> hundred(100, 1);
    EXPECT_TRUE(_PX3Write(dest, hundred.data(), 100));
    EXPECT_TRUE(_PX3Seek(dest, 10, 0));
    EXPECT_TRUE(_PX3Write(dest, hundred.data(), 5));
    // Writing 5 bytes at position 10 ends at 15, well before the size of 100, which a rewrite
    // inside it does not change.
    EXPECT_FALSE(_PX3EOF(dest));
    EXPECT_FALSE(_PX3Seek(dest, 1, 2));
    // Going back 100 from the end reaches position 0 exactly, the lowest allowed.
    EXPECT_TRUE(_PX3Seek(dest, -100, 2));
    EXPECT_FALSE(_PX3Seek(dest, -1, 1));  // would go below 0
    // Closing a destination returns its size and not its position, which is 0 here.
    EXPECT_EQ(_PX3CloseDest(dest), 100u);

    dest = _PX3OpenNullDest(1);
    EXPECT_EQ(_PX3Read(dest, buf, 16), 16u);
    for (unsigned char b : buf) EXPECT_EQ(b, 0);
    UINT32 pos = 0;
    EXPECT_TRUE(_PX3GetPos(dest, &pos));
    EXPECT_EQ(pos, 16u);
    // Nothing was written, so the 16 bytes counted here come from the read.
    EXPECT_EQ(_PX3CloseDest(dest), 16u);
}

TEST(FileDest, AppendCreatesOrKeepsTheFile) {
    pxtest::TempDir dir;
    std::string path = dir.File("out.bin");
    HPX3IO dest = _PX3OpenFileDest(path.c_str(), TRUE);  // missing: created
    ASSERT_NE(dest, nullptr);
    EXPECT_TRUE(_PX3Write(dest, "hello", 5));
    EXPECT_EQ(_PX3CloseDest(dest), 5u);

    // Append keeps the content but does not move to the end, so the next write replaces the first
    // byte and "hello" becomes "Jello".
    dest = _PX3OpenFileDest(path.c_str(), TRUE);  // kept, position 0
    UINT32 pos = 99;
    EXPECT_TRUE(_PX3GetPos(dest, &pos));
    EXPECT_EQ(pos, 0u);
    EXPECT_TRUE(_PX3Write(dest, "J", 1));
    // The result is the size of the whole file, not the single byte written through this handle.
    EXPECT_EQ(_PX3CloseDest(dest), 5u);
    EXPECT_EQ(pxtest::ReadFileBytes(path), (std::vector<uint8_t>{'J', 'e', 'l', 'l', 'o'}));

    dest = _PX3OpenFileDest(path.c_str(), FALSE);  // truncated
    EXPECT_EQ(_PX3CloseDest(dest), 0u);

    HPX3IO src = _PX3OpenFileSource(path.c_str());
    ASSERT_NE(src, nullptr);
    EXPECT_FALSE(_PX3Write(src, "x", 1));
    EXPECT_EQ(_PX3CloseSource(src), 0u);
}

// The full path must be used to open the file; only the copy of the name kept in the record is
// cut.
TEST(FileSource, ReadsSeeksAndKeepsAtMost260CharactersOfTheName) {
    pxtest::TempDir dir;
    // A path of 300 characters: nested directories under the temp directory.
    std::string path = dir.Path();
    // Directories are made one level at a time, because mkdir creates only the last part of a
    // path. The loop must end below 299 characters, or no room is left for the file name added
    // next.
    while (path.size() < 250) {
        path += "/dddddddddddddddddddddddddddddddddddddddd";
#ifdef _WIN32
        _mkdir(path.c_str());
#else
        mkdir(path.c_str(), 0700);
#endif
    }
    // The name fills the path to exactly 300 characters, with 1 taken off for the slash.
    path += "/" + std::string(300 - path.size() - 1, 'f');
    ASSERT_EQ(path.size(), 300u);
    pxtest::WriteFileBytes(path, {1, 2, 3, 4, 5});
    HPX3IO src = _PX3OpenFileSource(path.c_str());
    ASSERT_NE(src, nullptr);
    // The handle is a pointer to the record itself, which lets the test look at the stored name.
    auto *manager = static_cast<IOManager *>(src);
    // A length of 260 also shows that a terminating zero follows, so the field has room for at
    // least 261 characters.
    EXPECT_EQ(std::strlen(manager->name), 260u);
    EXPECT_EQ(std::string(manager->name), path.substr(0, 260));
    unsigned char b[8];
    // Two back from the end of 5 bytes is position 3, so the read of 8 returns only the bytes 4
    // and 5.
    EXPECT_TRUE(_PX3Seek(src, -2, 2));
    EXPECT_EQ(_PX3Read(src, b, 8), 2u);
    EXPECT_EQ(b[0], 4);
    EXPECT_TRUE(_PX3EOF(src));
    UINT32 size = 0;
    EXPECT_TRUE(_PX3GetSize(src, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(_PX3CloseSource(src), 5u);
}

TEST(Open, FailuresReportTheirCodesAndAllocateNothing) {
    struct Case {
        HPX3IO handle;
        int error;
    };
    unsigned char byte = 0;
    // The opens run in the order listed, and each one replaces the last error of the one before.
    // The loop can therefore check only the handles.
    const Case cases[] = {
        {_PX3OpenFileSource(nullptr), kErrCannotOpen},
        {_PX3OpenFileSource(""), kErrCannotOpen},
        {_PX3OpenFileSource("/nonexistent/px3/file"), kErrCannotOpen},
        {_PX3OpenFileDest("", FALSE), kErrCannotOpen},
        {_PX3OpenFileDest("/nonexistent/px3/file", TRUE), kErrCannotOpen},
        {_PX3OpenHandleSource(nullptr), kErrCannotOpen},
        {_PX3OpenHandleSource(INVALID_HANDLE_VALUE), kErrCannotOpen},
        {_PX3OpenHandleDest(INVALID_HANDLE_VALUE, FALSE), kErrCannotOpen},
        {_PX3OpenMemorySource(nullptr, 4), kErrBadArgument},
        {_PX3OpenMemorySource(&byte, 0), kErrBadArgument},
        {_PX3OpenMemoryDest(&byte, 0, FALSE), kErrBadArgument},
    };
    for (const Case &c : cases) EXPECT_EQ(c.handle, nullptr);
    // Each Open stores its own error: check them one by one.
    EXPECT_EQ(_PX3OpenFileSource(""), nullptr);
    EXPECT_EQ(_PX3GetLastError(), kErrCannotOpen);
    EXPECT_EQ(_PX3OpenMemorySource(nullptr, 4), nullptr);
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
    // A null handle is refused with the same code as INVALID_HANDLE_VALUE.
    EXPECT_EQ(_PX3OpenHandleDest(nullptr, TRUE), nullptr);
    EXPECT_EQ(_PX3GetLastError(), kErrCannotOpen);
}

// A caller source over a byte vector, counting callback calls.
struct UserBlock {
    std::vector<uint8_t> bytes;
    UINT32 pos = 0;
    // What UOpen returns; FALSE makes the open fail.
    BOOL openResult = TRUE;
    int opens = 0, closes = 0;
    // Written data is collected here, apart from bytes, so writes change neither the readable data
    // nor pos.
    std::vector<uint8_t> written;
};

// The user value is the address of a UserBlock, so the block must outlive the handle opened on it.
UserBlock &U(UINT_PTR user) { return *reinterpret_cast<UserBlock *>(user); }
// The count goes up before the result is given, so refused opens are counted too.
BOOL PX_STDCALL UOpen(UINT_PTR u) { return ++U(u).opens, U(u).openResult; }
UINT32 PX_STDCALL URead(void *buf, UINT32 n, UINT_PTR u) {
    UserBlock &b = U(u);
    // Limits the read to the bytes left. The subtraction is unsigned, so pos must not be beyond
    // the size.
    UINT32 k = std::min<UINT32>(n, static_cast<UINT32>(b.bytes.size()) - b.pos);
    std::memcpy(buf, b.bytes.data() + b.pos, k);
    b.pos += k;
    return k;
}
BOOL PX_STDCALL UWrite(const void *buf, UINT32 n, UINT_PTR u) {
    auto *p = static_cast<const uint8_t *>(buf);
    U(u).written.insert(U(u).written.end(), p, p + n);
    return TRUE;
}
// Origin 7 succeeds without moving, which lets a test see that an origin unknown to the library
// still reaches the callback. Of the others, only origin 0 reports success.
BOOL PX_STDCALL USeek(INT32 off, UINT32 origin, UINT_PTR u) {
    // Passed through whatever the origin: the callback decides.
    if (origin == 7) return TRUE;
    U(u).pos = static_cast<UINT32>(off);
    return origin == 0;
}
BOOL PX_STDCALL UGetPos(UINT_PTR u, UINT32 *p) { return *p = U(u).pos, TRUE; }
BOOL PX_STDCALL UGetSize(UINT_PTR u, UINT32 *s) { return *s = static_cast<UINT32>(U(u).bytes.size()), TRUE; }
BOOL PX_STDCALL UEof(UINT_PTR u) { return U(u).pos >= U(u).bytes.size(); }
BOOL PX_STDCALL UClose(UINT_PTR u) { return ++U(u).closes, TRUE; }

TEST(UserSource, PassesEveryCallThrough) {
    UserBlock block;
    block.bytes = {10, 20, 30};
    auto user = reinterpret_cast<UINT_PTR>(&block);
    HPX3IO src = _PX3OpenUserSource(UOpen, URead, USeek, UGetPos, UGetSize, UEof, UClose, user);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(block.opens, 1);
    unsigned char b[4];
    EXPECT_EQ(_PX3Read(src, b, 4), 3u);
    EXPECT_TRUE(_PX3EOF(src));
    EXPECT_TRUE(_PX3Seek(src, 1, 0));
    // Succeeds only if the origin is handed on unchecked, unlike a memory source, which refuses
    // origin 3 by itself.
    EXPECT_TRUE(_PX3Seek(src, 0, 7));
    EXPECT_FALSE(_PX3Write(src, b, 1));
    UINT32 size = 0;
    EXPECT_TRUE(_PX3GetSize(src, &size));
    EXPECT_EQ(size, 3u);
    // Closing a source returns its position. The last move was to 1, and the size of 3 plays no
    // part.
    EXPECT_EQ(_PX3CloseSource(src), 1u);
    EXPECT_EQ(block.closes, 1);

    // A refusal by the open callback gives a null handle and kErrBadArgument, the same code as for
    // the calls below that leave out a callback.
    block.openResult = FALSE;
    EXPECT_EQ(_PX3OpenUserSource(UOpen, URead, USeek, UGetPos, UGetSize, UEof, UClose, user), nullptr);
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
    EXPECT_EQ(_PX3OpenUserSource(UOpen, URead, USeek, UGetPos, nullptr, UEof, UClose, user), nullptr);
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
    EXPECT_EQ(_PX3OpenUserDest(UOpen, UWrite, URead, USeek, UGetPos, UGetSize, nullptr, UClose, FALSE, user), nullptr);
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);

    // Needed before the next open, which would otherwise be refused by the callback.
    block.openResult = TRUE;
    HPX3IO dest = _PX3OpenUserDest(UOpen, UWrite, URead, USeek, UGetPos, UGetSize, UEof, UClose, TRUE, user);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(static_cast<IOManager *>(dest)->append, 1);
    EXPECT_TRUE(_PX3Write(dest, "xyz", 3));
    EXPECT_EQ(block.written, (std::vector<uint8_t>{'x', 'y', 'z'}));
    _PX3CloseDest(dest);
}

TEST(HandleKinds, ReadWriteSeekAndPipes) {
    pxtest::TempDir dir;
    std::string path = dir.File("h.bin");
    // Opened for both reading and writing, so that one handle can serve first as destination and
    // then as source.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HPX3IO dest = _PX3OpenHandleDest(file, FALSE);
    ASSERT_NE(dest, nullptr);
    EXPECT_TRUE(_PX3Write(dest, "abcdef", 6));
    EXPECT_FALSE(_PX3EOF(dest));  // never at the end for handles
    EXPECT_TRUE(_PX3Seek(dest, 2, 0));
    UINT32 pos = 0;
    EXPECT_TRUE(_PX3GetPos(dest, &pos));
    EXPECT_EQ(pos, 2u);
    EXPECT_FALSE(_PX3Seek(dest, 0, 3));
    // The result is the file's size, although the position is 2.
    EXPECT_EQ(_PX3CloseDest(dest), 6u);
    // The handle stays the caller's and still works.
    HPX3IO src = _PX3OpenHandleSource(file);
    // Going to the start first keeps the read from depending on where the destination left the
    // shared handle.
    EXPECT_TRUE(_PX3Seek(src, 0, 0));
    char back[6];
    EXPECT_EQ(_PX3Read(src, back, 6), 6u);
    EXPECT_EQ(std::memcmp(back, "abcdef", 6), 0);
    EXPECT_EQ(_PX3CloseSource(src), 6u);
    EXPECT_TRUE(CloseHandle(file));

    int fds[2];
#ifdef _WIN32
    ASSERT_EQ(_pipe(fds, 64, _O_BINARY), 0);
#else
    ASSERT_EQ(pipe(fds), 0);
#endif
    // The bytes are put in the pipe before any read, so the read below cannot block.
    ASSERT_EQ(write(fds[1], "pq", 2), 2);
    HANDLE readEnd = reinterpret_cast<HANDLE>(_get_osfhandle(fds[0]));
    EXPECT_EQ(GetFileType(readEnd), FILE_TYPE_PIPE);
    src = _PX3OpenHandleSource(readEnd);
    // A pipe has no position, so seeking and asking for the position fail, while reading still
    // works.
    EXPECT_FALSE(_PX3Seek(src, 0, 0));
    EXPECT_FALSE(_PX3GetPos(src, &pos));
    EXPECT_EQ(_PX3Read(src, back, 1), 1u);
    EXPECT_EQ(back[0], 'p');
    _PX3CloseSource(src);
    EXPECT_TRUE(CloseHandle(readEnd));
    close(fds[0]);
    close(fds[1]);
}

TEST(Validation, StaleAndForeignHandlesGive38WithoutACrash) {
    unsigned char block[4] = {};
    HPX3IO src = _PX3OpenMemorySource(block, 4);
    EXPECT_TRUE(_PX3IsValidManager(src));
    EXPECT_EQ(_PX3GetLastError(), 0);
    // From here on src is a stale handle: the value is kept, but the record behind it is closed.
    _PX3CloseSource(src);

    unsigned char foreign[512] = {};
    // Three kinds of bad handle: one already closed, readable memory that is not a record, and an
    // address where a plain read would fault. Each must be turned down with the same code by every
    // call in the loop.
    for (HPX3IO bad : {src, static_cast<HPX3IO>(foreign), reinterpret_cast<HPX3IO>(0x10)}) {
        EXPECT_FALSE(_PX3IsValidManager(bad));
        EXPECT_EQ(_PX3GetLastError(), kErrInvalidIO);
        unsigned char b;
        EXPECT_EQ(_PX3Read(bad, &b, 1), 0u);
        EXPECT_EQ(_PX3GetLastError(), kErrInvalidIO);
        EXPECT_EQ(_PX3CloseSource(bad), 0u);
        EXPECT_EQ(_PX3GetLastError(), kErrInvalidIO);
    }
    // Null is told apart from a bad handle: it gives kErrBadArgument and not kErrInvalidIO.
    EXPECT_EQ(_PX3CloseDest(nullptr), 0u);
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
    UINT32 value;
    EXPECT_FALSE(_PX3GetPos(nullptr, &value));
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
    HPX3IO live = _PX3OpenNullDest(0);
    // The handle is valid here, so the error comes from the null output pointer.
    EXPECT_FALSE(_PX3GetSize(live, nullptr));
    EXPECT_EQ(_PX3GetLastError(), kErrBadArgument);
    _PX3CloseDest(live);
}

TEST(CPXIO, CopyFromCopiesTheRestOrFailsWithItsCode) {
    std::vector<uint8_t> data = pxtest::PseudoRandomBytes(4096 * 2 + 123, 7);
    CPXIO source;
    int error = 0;
    ASSERT_TRUE(source.OpenMemorySource(data.data(), static_cast<UINT32>(data.size()), error));
    ASSERT_TRUE(source.Seek(5, 0));
    std::vector<uint8_t> out(data.size());
    CPXIO dest;
    ASSERT_TRUE(dest.OpenMemoryDest(out.data(), static_cast<UINT32>(out.size()), FALSE, error));
    // This count means everything up to the end of the source. The source has 8315 bytes and
    // stands at 5, so 8310 are copied and no error is raised for the shortfall.
    EXPECT_EQ(dest.CopyFrom(source, 0xFFFFFFFFu), 0);
    UINT32 size = 0;
    dest.GetSize(&size);
    EXPECT_EQ(size, data.size() - 5);
    EXPECT_TRUE(std::equal(data.begin() + 5, data.end(), out.begin()));

    ASSERT_TRUE(source.Rewind());
    // The destination holds 8315 bytes and 8310 are used, so 10 more do not fit.
    EXPECT_EQ(dest.CopyFrom(source, 10), kErrWrite);  // the destination is full
    ASSERT_TRUE(source.Seek(-3, 2));
    CPXIO counter;
    // A null destination sets no limit here, so the failure of the next copy must come from the
    // source.
    ASSERT_TRUE(counter.OpenNullDest(0, error));
    // Any other count must be available in full: 3 bytes are left and 4 are asked for.
    EXPECT_EQ(counter.CopyFrom(source, 4), kErrRead);
    // A copy shares the record and its position.
    CPXIO copy(source);
    UINT32 a = 0, b = 0;
    copy.GetPos(&a);
    source.GetPos(&b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy.Manager(), source.Manager());
}

}  // namespace

namespace {

// Plug-in code reports a failure of its own storage through the hook table's
// set-last-error entry; the I/O export that called it keeps that code.
PX3HookSetErrorProc g_hookSetError = nullptr;
// Stores a code yet reports success. These callbacks call through g_hookSetError without a check,
// so it must be set before the source is opened.
BOOL PX_STDCALL FailingOpen(UINT_PTR) { return g_hookSetError(4), TRUE; }
UINT32 PX_STDCALL FailingRead(void *, UINT32, UINT_PTR) { return g_hookSetError(3), 0u; }
BOOL PX_STDCALL FailingClose(UINT_PTR) { return g_hookSetError(4), FALSE; }

TEST(UserSource, ACodeStoredByACallbackStaysTheLastError) {
    auto *table = static_cast<UINT_PTR *>(_PX3GetExtHook(0));
    ASSERT_NE(table, nullptr);
    g_hookSetError = reinterpret_cast<PX3HookSetErrorProc>(table[10]);
    UserBlock block;
    HPX3IO src = _PX3OpenUserSource(FailingOpen, FailingRead, USeek, UGetPos, UGetSize, UEof, FailingClose,
                                    reinterpret_cast<UINT_PTR>(&block));
    ASSERT_NE(src, nullptr);
    // The open succeeded and still left a code, so a caller has to judge success by the handle and
    // not by the last error.
    EXPECT_EQ(_PX3GetLastError(), 4);
    unsigned char b[4];
    EXPECT_EQ(_PX3Read(src, b, 4), 0u);
    // The later code replaces the earlier one: 4 from the open becomes 3 from the read.
    EXPECT_EQ(_PX3GetLastError(), 3);
    _PX3CloseSource(src);
    EXPECT_EQ(_PX3GetLastError(), 4);
    // Without such a callback the call stores 0 over the earlier code.
    HPX3IO mem = _PX3OpenMemorySource(b, sizeof b);
    EXPECT_EQ(_PX3GetLastError(), 0);
    // Stores a code directly, outside any callback, so the successful read that follows must wipe
    // it.
    g_hookSetError(3);
    EXPECT_EQ(_PX3Read(mem, b, 1), 1u);
    EXPECT_EQ(_PX3GetLastError(), 0);
    _PX3CloseSource(mem);
    GlobalFree(table);
}

}  // namespace
