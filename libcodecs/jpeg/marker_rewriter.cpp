/*
 * Copies a JPEG while replacing its comments and application segments, leaving the compressed
 * image data as it is. CopyJpegWithNewMarkers first collects the segments to insert, then
 * ScanAndCopyHeader copies or drops the existing ones until it meets the stopping marker. That
 * marker has been read but not written, so the new segments go out ahead of it. The bytes still
 * buffered in ByteSource follow, and the remainder is copied in blocks without being parsed.
 */
#include "libcodecs/jpeg/marker_rewriter.h"

#include "core/debug.h"
#include "core/errors.h"
#include "core/exceptions.h"
#include "core/thread_state.h"
#include "core/workers.h"
#include "libcodecs/metadata/icc_profile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr BYTE kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kCom = 0xFE, kApp0 = 0xE0, kApp15 = 0xEF;
constexpr BYTE kApp1 = 0xE1, kApp2 = 0xE2, kApp13 = 0xED;
// A segment's 16-bit length counts its own two bytes.
constexpr size_t kMaxSegmentPayload = 65533;
constexpr UINT32 kCopyBlock = 2048;

// 0xC4, 0xC8 and 0xCC lie inside the range but are not frame headers: they stand for Huffman
// tables, a reserved code and arithmetic coding conditioning.
bool IsFrameHeader(BYTE m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

[[noreturn]] void PrematureEnd() { throw PXException("Premature EOF in JPEG file", kErrRead); }

// Reads the source through a small buffer; the bytes read ahead are handed on
// when the rest of the file is copied.
class ByteSource {
public:
    explicit ByteSource(CPXIO &io) : io_(io) {}
    bool Next(BYTE &b) {
        if (pos_ == len_) {
            // A read of 0 bytes counts as the end of the source. Both positions are then 0, so a
            // further call tries to read again.
            len_ = io_.Read(buffer_, sizeof buffer_);
            pos_ = 0;
            if (len_ == 0) return false;
        }
        b = buffer_[pos_++];
        return true;
    }
    BYTE Byte() {
        BYTE b;
        if (!Next(b)) PrematureEnd();
        return b;
    }
    // Hands out what is still buffered.
    const BYTE *Pending(UINT32 &count) {
        // With 2048 bytes loaded and 600 consumed, this hands out 1448. The source already stands
        // after them, so these must be written before anything is read directly from IO. The
        // pointer holds until the next refill.
        count = len_ - pos_;
        const BYTE *p = buffer_ + pos_;
        pos_ = len_;
        return p;
    }
    CPXIO &IO() { return io_; }

private:
    CPXIO &io_;
    BYTE buffer_[kCopyBlock];
    UINT32 pos_ = 0;
    UINT32 len_ = 0;
};

class Sink {
public:
    explicit Sink(CPXIO &io) : io_(io) {}
    void Write(const void *data, size_t size) {
        if (size && !io_.Write(data, static_cast<UINT32>(size))) throw PXException("JPEG write failed", kErrWrite);
    }
    void Marker(BYTE marker) {
        const BYTE bytes[2] = {0xFF, marker};
        Write(bytes, 2);
    }
    void Segment(BYTE marker, const BYTE *data, size_t size) {
        // The length field includes itself: 300 bytes of data give 302, stored high byte first as
        // 0x01 0x2E. The size must not exceed 65533, or the field would wrap; the caller checks
        // this beforehand.
        const BYTE head[4] = {0xFF, marker, static_cast<BYTE>((size + 2) >> 8), static_cast<BYTE>(size + 2)};
        Write(head, 4);
        Write(data, size);
    }

private:
    CPXIO &io_;
};

// Copies (or skips) one segment whose marker was just read.
void PassSegment(ByteSource &in, Sink &out, BYTE marker, bool copy) {
    const BYTE hi = in.Byte(), lo = in.Byte();
    const unsigned length = (hi << 8) | lo;
    if (copy) {
        out.Marker(marker);
        const BYTE len[2] = {hi, lo};
        out.Write(len, 2);
    }
    // A length of 2 is a valid empty segment; anything smaller would wrap the subtraction below
    // into a huge size.
    if (length < 2) throw PXException("Erroneous JPEG marker length");
    std::vector<BYTE> body(length - 2);
    // The body is read even when it is dropped, to bring the source to the next marker.
    for (BYTE &b : body) b = in.Byte();
    if (copy) out.Write(body.data(), body.size());
}

// Returns the byte after the 0xFF. Stray bytes before it are dropped from the copy, and repeated
// 0xFF fill bytes are swallowed: 12 FF FF E1 returns E1 with one byte skipped.
BYTE NextMarker(ByteSource &in) {
    unsigned skipped = 0;
    BYTE b = in.Byte();
    while (b != 0xFF) {
        ++skipped;
        b = in.Byte();
    }
    do b = in.Byte();
    while (b == 0xFF);
    if (skipped) DebugMessage(2, "Warning: garbage data found in JPEG file\n");
    return b;
}

// Copies the header up to the marker in front of which the new markers go.
BYTE ScanAndCopyHeader(ByteSource &in, Sink &out, UINT32 flags) {
    BYTE soi[2];
    // Uses Next rather than Byte so that a file shorter than two bytes is reported as not a JPEG
    // instead of as a premature end.
    if (!in.Next(soi[0]) || !in.Next(soi[1]) || soi[0] != 0xFF || soi[1] != kSoi) throw PXException("Not a JPEG file");
    out.Marker(kSoi);
    for (;;) {
        const BYTE m = NextMarker(in);
        if (IsFrameHeader(m)) {
            // Without the flag the scan stops here, before the frame header. With it the header is
            // copied and the scan goes on to the first SOS.
            if (!(flags & kRewritePastFrameHeader)) return m;
            PassSegment(in, out, m, true);
        } else if (m == kEoi) {
            return m;
        } else if (m == kSos) {
            if (flags & kRewritePastFrameHeader) return m;
            throw PXException("SOS without prior SOFn");
        } else if (m >= kApp0 && m <= kApp15) {
            DebugMessage(0, "handling marker # %d", m);
            // The drop flags only narrow kRewriteKeepAppMarkers. Without that flag every APP0 to
            // APP15 segment goes, the JFIF header included.
            bool keep = (flags & kRewriteKeepAppMarkers) != 0;
            if (keep && (((flags & kRewriteDropApp1) && m == kApp1) || ((flags & kRewriteDropApp2) && m == kApp2) ||
                         ((flags & kRewriteDropApp13) && m == kApp13))) {
                DebugMessage(0, "skipping marker %d\n", m);
                keep = false;
            } else if (keep) {
                DebugMessage(0, "writing marker %d\n", m);
            }
            PassSegment(in, out, m, keep);
        } else if (m == kCom) {
            PassSegment(in, out, m, (flags & kRewriteKeepComments) != 0);
        } else {
            PassSegment(in, out, m, true);
        }
    }
}

struct NewSegment {
    BYTE marker;
    const BYTE *data;
    size_t size;
};

}  // namespace

BOOL CopyJpegWithNewMarkers(CPXThreadState &threadState, CPXIO &source, CPXIO &dest, UINT32 flags, int &error) {
    CallDepthGuard depth;
    error = kErrNone;
    CPXThreadState *state = &threadState;
    try {
        // Everything to insert, in order, checked before a byte is written: a
        // segment's length must fit its 16-bit field.
        std::vector<NewSegment> inserts;
        for (int i = 0; i < state->jpeg.outputText.Count(); ++i) {
            const std::string &text = state->jpeg.outputText.At(i)->text;
            const size_t n = strnlen(text.c_str(), text.size());
            if (n) inserts.push_back({kCom, reinterpret_cast<const BYTE *>(text.data()), n});
        }
        // The inserts only point into these chunks and the thread's lists, so both must stay
        // unchanged until the segments are written.
        PXPtrVector<PXArray<uint8_t>> chunks;
        if (flags & kRewriteIccProfile) IccMarkerWriter(*state, chunks);
        for (int i = 0; i < chunks.Count(); ++i)
            inserts.push_back({kApp2, chunks.At(i)->Data(), static_cast<size_t>(chunks.At(i)->Size())});
        for (int i = 0; i < state->jpeg.outputMarkers.Count(); ++i) {
            const CFileDataTag *tag = state->jpeg.outputMarkers.At(i);
            inserts.push_back({static_cast<BYTE>(tag->id), tag->data.Data(), static_cast<size_t>(tag->data.Size())});
        }
        for (const NewSegment &s : inserts)
            if (s.size > kMaxSegmentPayload) throw PXException("JPEG marker too long", kErrWrite);

        ByteSource in(source);
        Sink out(dest);
        const BYTE stop = ScanAndCopyHeader(in, out, flags);
        for (const NewSegment &s : inserts) out.Segment(s.marker, s.data, s.size);
        out.Marker(stop);
        UINT32 pending = 0;
        const BYTE *rest = in.Pending(pending);
        out.Write(rest, pending);
        BYTE block[kCopyBlock];
        for (UINT32 n; (n = source.Read(block, kCopyBlock)) != 0;) out.Write(block, n);
    } catch (const PXException &e) {
        // An exception without a code of its own is reported as kErrJpegLibrary.
        error = e.Code() ? e.Code() : kErrJpegLibrary;
        DebugMessage(3, "PXLib JPG Error : %s\n", e.what());
        return FALSE;
    }
    return TRUE;
}
