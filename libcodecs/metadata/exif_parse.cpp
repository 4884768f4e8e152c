/*
 * Parses a captured EXIF segment into lists of tag objects and hands out copies of the thumbnail
 * and the user comment. ParseExifBlock sets the byte order and the base for offsets, then walks
 * IFD0, IFD1, the sub-IFDs and, if asked, the maker note. Each walk goes through ReadExifIFD,
 * which turns entries into tags with MakeExifTag. The parser keeps only a pointer to the block, so
 * the caller must keep those bytes alive until the thumbnail is fetched.
 */
#include "libcodecs/metadata/exif_parse.h"

#include "core/caller_memory.h"
#include "core/debug.h"
#include "core/errors.h"
#include "libcodecs/metadata/exif_names.h"

#include <cstdlib>
#include <cstring>

using namespace CPXEXIFData;

namespace {

constexpr uint32_t kTiffHeaderOffset = 10;  // after the capture's 4 bytes and "Exif\0\0"
constexpr uint32_t kEntryBytes = 12;
constexpr unsigned kTagMake = 271;
constexpr unsigned kTagExifIfd = 34665;
constexpr unsigned kTagGpsIfd = 34853;
constexpr unsigned kTagInteropIfd = 40965;
constexpr unsigned kTagMakerNote = 37500;
constexpr unsigned kTagUserComment = 37510;
constexpr unsigned kTagThumbnailOffset = 513;
constexpr unsigned kTagThumbnailLength = 514;
// UserComment's character code for plain text (EXIF 2.2, table 6).
constexpr char kAsciiCode[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};


const char *TraceType(uint16_t type) {
    switch (type) {
    case kExifByte: return "Byte (1)";
    case kExifAscii: return "ASCII (1)";
    case kExifShort: return "WORD (2)";
    case kExifLong: return "DWORD (4)";
    case kExifRational: return "URat (8)";
    case kExifSByte: return "int8 (1)";
    default: return "undef";
    }
}

void DumpList(const char *title, const ExifTagList &list) {
    for (size_t i = 0; i < list.Count(); ++i) {
        const CEXIFTagBase &t = list.At(i);
        try {
            DebugMessage(1, "%s: %s (%s) = %s\n", title, t.name.c_str(), t.typeName.c_str(), t.ValueText().c_str());
        } catch (...) {
            DebugMessage(1, "exception in EXIF tag dump\n");
        }
    }
}

// A decimal value text, or -1.
long long Decimal(const CEXIFTagBase *tag) {
    // Reads the number back from the listing text: "160, 200" gives 160, and a byte tag's "x0a"
    // gives -1 for want of a leading digit. LONG values print as signed, so 4294967295 also comes
    // back as -1.
    if (!tag) return -1;
    const std::string text = tag->ValueText();
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? -1 : v;
}

}  // namespace

bool CPXRawEXIFParse::Read16(uint64_t offset, uint16_t &v) const {
    // The 64-bit sum does not wrap for a base plus a 32-bit file offset, so one comparison is
    // enough: with length_ 20, offset 18 is read and 19 is refused.
    if (offset + 2 > length_) return false;
    std::memcpy(&v, block_ + offset, 2);
    if (swap_) v = ExifSwap16(v);
    return true;
}

bool CPXRawEXIFParse::Read32(uint64_t offset, uint32_t &v) const {
    if (offset + 4 > length_) return false;
    std::memcpy(&v, block_ + offset, 4);
    if (swap_) v = ExifSwap32(v);
    return true;
}

std::unique_ptr<CEXIFTagBase> CPXRawEXIFParse::MakeExifTag(const ExifEntry &entry, const uint8_t *fileEntry,
                                                          int kind) {
    DebugMessage(1, "EXIF entry %s tag %#x count %u offset %u\n", TraceType(entry.type), entry.tag, entry.count,
                 entry.value);
    if (static_cast<int32_t>(entry.count) < 0 || entry.count >= length_) return nullptr;
    const uint32_t size = ExifTypeSize(entry.type);
    if (size == 0) return nullptr;
    // TIFF 6.0: values of at most 4 bytes sit in the value field itself.
    const uint64_t bytes = uint64_t(entry.count) * size;
    const uint8_t *inlineField = fileEntry + 8;
    const uint8_t *data = inlineField;
    // Three SHORTs take 6 bytes and are fetched at base_ plus the value field, while two take 4
    // and are read from the entry itself. The copies from `data` below rely on this bounds check.
    if (bytes > 4) {
        if (base_ + entry.value + bytes > length_) return nullptr;
        data = block_ + base_ + entry.value;
    }
    std::unique_ptr<CEXIFTagBase> tag;
    if (entry.type == kExifUndefined) {
        if (kind != kMakerNoteNone) {
            auto text = std::make_unique<CEXIFTagASCII>();
            text->AppendValues(inlineField, 4);
            tag = std::move(text);
        } else if (entry.tag == 2 || entry.tag == 36864 || entry.tag == 40960) {
            // Version fields: four characters such as "0220".
            auto text = std::make_unique<CEXIFTagASCII>();
            text->AppendValues(inlineField, 4);
            tag = std::move(text);
        } else if (entry.tag == 41728 || entry.tag == 41729) {
            auto u8 = std::make_unique<CEXIFTagU8>();
            u8->AppendFromBytes(inlineField, 1, false);
            tag = std::move(u8);
        } else if (entry.tag == kTagUserComment) {
            // GetExifUserComment looks for a CEXIFTagU8, so the raw form must stay that type. It
            // keeps the 8-byte character code, which the text form drops: a count of 20 leaves 12
            // bytes of text.
            if (!userCommentAsText_) {
                auto raw = std::make_unique<CEXIFTagU8>();
                raw->AppendFromBytes(data, entry.count, false);
                tag = std::move(raw);
            } else if (entry.count >= 8 && std::memcmp(data, kAsciiCode, 8) == 0) {
                // The text after the 8-byte character code.
                auto text = std::make_unique<CEXIFTagASCII>();
                text->AppendValues(data + 8, entry.count - 8);
                tag = std::move(text);
            } else {
                return nullptr;
            }
        } else {
            // Other undefined tags keep only a placeholder text, but raw still records where their
            // bytes are. ParseMakerNote depends on this: it finds the note through raw.value, not
            // through the values.
            auto text = std::make_unique<CEXIFTagASCII>();
            text->AppendText("Unknown Format");
            tag = std::move(text);
        }
    } else {
        tag = MakeExifTagOfType(entry.type);
        if (!tag) return nullptr;
        if (entry.type == kExifAscii)
            tag->AppendValues(data, entry.count);
        else
            tag->AppendFromBytes(data, static_cast<uint32_t>(bytes), swap_);
    }
    tag->name = GetExifTagName(entry.tag, kind);
    tag->raw = entry;
    return tag;
}

bool CPXRawEXIFParse::ReadExifIFD(uint64_t first, uint32_t count, int kind, ExifTagList *list) {
    try {
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = first + uint64_t(i) * kEntryBytes;
            // The bound covers all 12 bytes of the entry, so the four reads below cannot fail and
            // their results are not checked. Running out of block returns false but leaves the
            // tags read so far in the list.
            if (at + kEntryBytes > length_) return false;
            ExifEntry e;
            Read16(at, e.tag);
            Read16(at + 2, e.type);
            Read32(at + 4, e.count);
            Read32(at + 8, e.value);
            std::unique_ptr<CEXIFTagBase> tag;
            // A std::exception from one entry drops that tag only; the entries after it are still
            // read.
            try {
                tag = MakeExifTag(e, block_ + at, kind);
            } catch (const std::exception &) {
                tag.reset();
            }
            if (tag && list) list->Add(std::move(tag));
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool CPXRawEXIFParse::ReadIfdAt(uint64_t offset, int kind, ExifTagList &list, bool &countRead) {
    uint16_t count = 0;
    // Lets the caller tell two failures apart: a count outside the block, which ends the parse,
    // and entries that break off partway, which are only traced.
    countRead = Read16(ifdBase_ + offset, count);
    return countRead && ReadExifIFD(ifdBase_ + offset + 2, count, kind, &list);
}

BOOL CPXRawEXIFParse::ParseExifBlock(const uint8_t *block, uint32_t length, bool parseMakerNote,
                                     bool userCommentAsText) {
    error = kErrNone;
    parsed_ = false;
    userCommentAsText_ = userCommentAsText;
    block_ = block;
    // A null block counts as length 0, so the length test fails before the first byte is looked
    // at.
    length_ = block ? length : 0;
    base_ = ifdBase_ = kTiffHeaderOffset;
    swap_ = false;
    auto fail = [&] {
        error = kErrExifNothingParsed;
        return FALSE;
    };
    // At least 18 bytes: the 10 in front, then byte order (2), magic number (2) and IFD0 offset
    // (4).
    if (length_ < kTiffHeaderOffset + 8 || std::memcmp(block + 4, "Exif", 4) != 0) return fail();
    // Unswapped reads copy file bytes straight into integers, which takes a little-endian host.
    // Motorola's 00 2A is read as 0x2A00 and swapped to 42.
    if (block[10] == 'I' && block[11] == 'I') {
        swap_ = false;
    } else if (block[10] == 'M' && block[11] == 'M') {
        swap_ = true;
    } else {
        DebugMessage(1, "Unknown byte order tag\n");
        return fail();
    }
    uint16_t magic = 0;
    uint32_t ifd0 = 0;
    if (!Read16(12, magic) || magic != 42 || !Read32(14, ifd0)) return fail();
    uint16_t count0 = 0;
    if (!Read16(base_ + ifd0, count0) || !ReadExifIFD(base_ + ifd0 + 2, count0, kMakerNoteNone, &lists_.ifd0))
        return fail();
    uint32_t next = 0;
    // The offset of IFD1 follows the last entry. With ifd0 8 and two entries it is at 10 + 8 + 2 +
    // 24 = 44.
    if (!Read32(base_ + ifd0 + 2 + uint64_t(count0) * kEntryBytes, next)) return fail();
    bool countRead = false;
    // Zero means that there is no IFD1, and an offset past the block is treated the same way.
    if (next != 0 && base_ + next < length_) {
        if (!ReadIfdAt(next, kMakerNoteNone, lists_.ifd1, countRead)) {
            if (!countRead) return fail();
            DebugMessage(1, "EXIF: Invalid IFD1 data\n");
        }
    }
    struct SubIfd {
        const ExifTagList &from;
        unsigned tag;
        ExifTagList &into;
        const char *badOffset;
        const char *badData;
    };
    // Order matters: the EXIF list must be filled before the interoperability pointer is looked up
    // in it. The rows hold references, so Find sees what the earlier rounds added.
    const SubIfd subs[] = {
        {lists_.ifd0, kTagExifIfd, lists_.exif, "EXIF: Invalid SubIFD offset\n", "EXIF: Invalid SubIFD data\n"},
        {lists_.exif, kTagInteropIfd, lists_.interop, "EXIF: Invalid interop offset\n", "EXIF: Invalid interop data\n"},
        {lists_.ifd0, kTagGpsIfd, lists_.gps, "EXIF: Invalid GPSIFD offset\n", "EXIF: Invalid GPS data\n"},
    };
    for (const SubIfd &s : subs) {
        const CEXIFTagBase *pointer = s.from.Find(s.tag);
        if (!pointer) continue;
        if (base_ + pointer->raw.value >= length_) {
            DebugMessage(1, "%s", s.badOffset);
            continue;
        }
        if (!ReadIfdAt(pointer->raw.value, kMakerNoteNone, s.into, countRead)) {
            if (!countRead) return fail();
            DebugMessage(1, "%s", s.badData);
        }
    }
    DumpList("IFD0", lists_.ifd0);
    DumpList("EXIF", lists_.exif);
    DumpList("Interop", lists_.interop);
    DumpList("IFD1", lists_.ifd1);
    DumpList("GPS", lists_.gps);
    // Set before the maker note is tried, so the getters work even if that last step makes the
    // parse return FALSE.
    parsed_ = true;
    if (parseMakerNote && !ParseMakerNote()) return fail();
    return TRUE;
}

// Picks the layout from the Make text of IFD0 and reads the note's IFD into lists_.makerNote. A
// missing note, a missing Make or an unlisted maker is no failure and returns true.
bool CPXRawEXIFParse::ParseMakerNote() {
    const CEXIFTagBase *make = lists_.ifd0.Find(kTagMake);
    const CEXIFTagBase *note = lists_.exif.Find(kTagMakerNote);
    if (!note) note = lists_.ifd0.Find(kTagMakerNote);
    if (!note) note = lists_.ifd1.Find(kTagMakerNote);
    if (!make || !note) return true;
    const uint64_t mn = base_ + note->raw.value;
    uint16_t first = 0;
    if (!Read16(mn, first)) return false;
    const std::string maker = make->ValueText();
    int kind = kMakerNoteNone;
    if (maker == "Canon") kind = kMakerNoteCanon;
    else if (maker == "FUJIFILM") kind = kMakerNoteFuji;
    else if (maker == "OLYMPUS OPTICAL CO.,LTD") kind = kMakerNoteOlympus;
    else if (maker == "CASIO") kind = kMakerNoteCasio;
    else if (maker == "NIKON" || maker == "NIKON CORPORATION") kind = kMakerNoteNikonPlain;
    else return true;

    // The cases below may change byte order and base for this note only. They leave the switch
    // with break, not return, so that the restore at the end runs; GetExifThumbnail later needs
    // base_ at the TIFF header.
    const bool savedSwap = swap_;
    const uint64_t savedBase = base_, savedIfdBase = ifdBase_;
    uint64_t ifd = mn;
    bool ok = true;
    auto starts = [&](const char *text, size_t n) { return mn + n <= length_ && std::memcmp(block_ + mn, text, n) == 0; };
    switch (kind) {
    // The IFD comes after 8 bytes, but value offsets still count from the main TIFF header, since
    // base_ is not changed.
    case kMakerNoteOlympus: ifd = mn + 8; break;
    case kMakerNoteFuji: {
        // Intel order; the IFD and its values count from the maker note.
        swap_ = false;
        uint32_t offset = 0;
        ok = Read32(mn + 8, offset);
        ifd = mn + offset;
        base_ = mn;
        break;
    }
    case kMakerNoteNikonPlain:
        if (starts("Nikon\0\x02", 7)) {
            // An embedded TIFF header 10 bytes in: its byte order and its
            // origin serve the IFD and the values outside the entries.
            const uint64_t header = mn + 10;
            if (header + 4 <= length_ && std::memcmp(block_ + header, "MM\0*", 4) == 0) {
                kind = kMakerNoteNikonMM;
                swap_ = true;
            } else if (header + 4 <= length_ && std::memcmp(block_ + header, "II*\0", 4) == 0) {
                kind = kMakerNoteNikonII;
                swap_ = false;
            } else {
                ok = false;
                break;
            }
            uint32_t offset = 0;
            // For a note value of 500, mn is 510 and header 520; the offset is read at 524, and an
            // offset of 8 puts the IFD at 528.
            ok = Read32(mn + 14, offset);
            ifd = header + offset;
            base_ = header;
        } else if (starts("Nikon", 5)) {
            kind = kMakerNoteNikonShort;
            ifd = mn + 8;
        }
        break;
    default: break;  // Canon, Casio: the IFD starts at the maker note
    }
    if (ok) {
        uint16_t count = 0;
        ok = Read16(ifd, count) && ReadExifIFD(ifd + 2, count, kind, &lists_.makerNote);
    }
    swap_ = savedSwap;
    base_ = savedBase;
    ifdBase_ = savedIfdBase;
    return ok;
}

int CPXRawEXIFParse::GetExifThumbnail(HGLOBAL *data, uint32_t *length) {
    *data = nullptr;
    *length = 0;
    if (!parsed_) return kErrBadArgument;
    const long long offset = Decimal(lists_.ifd1.Find(kTagThumbnailOffset));
    const long long bytes = Decimal(lists_.ifd1.Find(kTagThumbnailLength));
    // Offset 1000 and length 5000 copy block bytes 1010 to 6009, so length_ must be at least 6010.
    // A missing tag arrives as -1 and is turned away here.
    if (offset <= 0 || bytes <= 0 || base_ + uint64_t(offset) + uint64_t(bytes) > length_) return kErrExifNoThumbnail;
    // The caller owns the new block. A failed allocation gives the same code as a missing
    // thumbnail, with the outputs left null and 0.
    HGLOBAL block = AllocCallerBlock(uint64_t(bytes));
    if (!block) return kErrExifNoThumbnail;
    std::memcpy(block, block_ + base_ + offset, static_cast<size_t>(bytes));
    *data = block;
    *length = static_cast<uint32_t>(bytes);
    return kErrNone;
}

int CPXRawEXIFParse::GetExifUserComment(HGLOBAL *data, uint32_t *length) {
    *data = nullptr;
    *length = 0;
    if (!parsed_) return kErrBadArgument;
    // The cast gives null when the comment was made into a text tag. A missing or empty comment
    // shares the thumbnail's error code.
    const auto *comment = dynamic_cast<const CEXIFTagU8 *>(lists_.exif.Find(kTagUserComment));
    if (!comment || comment->Values().empty()) return kErrExifNoThumbnail;
    HGLOBAL block = AllocCallerBlock(comment->Values().size());
    if (!block) return kErrExifNoThumbnail;
    std::memcpy(block, comment->Values().data(), comment->Values().size());
    *data = block;
    *length = static_cast<uint32_t>(comment->Values().size());
    return kErrNone;
}
