/*
 * Guesses an image format from its leading bytes, then from the file name and other places when
 * those bytes leave it open. Guess scans the signature table, where a match other than WBMP ends
 * the search at once. Otherwise it tries the extension, a TGA footer and lastly a Photo CD mark at
 * offset 2048. The first read starts wherever the CPXIO stands, and the position is not put back
 * afterwards.
 */
#include "codecs/detect/file_type.h"

#include "core/errors.h"

#include <cstring>
#include <strings.h>

namespace {

// The length is stored because some magics contain zero bytes, at which a C string function would
// stop.
struct Signature {
    FileTypeCode code;
    int offset;
    int length;
    const char *magic;
};

// Scanned in order; the first match wins. WBMP's two zero bytes are only a
// provisional match that the file name or a TGA footer may override, and TGA
// has no leading signature at all (length 0 never matches).
const Signature kSignatureTable[] = {
    {kFileBmp, 0, 2, "BM"},
    {kFileKvx, 0, 3, "KVX"},
    {kFileGif, 0, 6, "GIF89a"},
    {kFileGif, 0, 6, "GIF87a"},
    {kFileJpeg, 0, 4, "\xFF\xD8\xFF\xE0"},
    {kFileJpeg, 0, 3, "\xFF\xD8\xFF"},
    {kFilePcx, 0, 2, "\x0A\x00"},
    {kFilePcx, 0, 2, "\x0A\x02"},
    {kFilePcx, 0, 2, "\x0A\x03"},
    {kFilePcx, 0, 2, "\x0A\x05"},
    {kFileTiff, 0, 2, "MM"},
    {kFileTiff, 0, 2, "II"},
    {kFilePng, 0, 8, "\x89PNG\r\n\x1A\n"},
    {kFileWmf, 0, 5, "\x01\x00\x09\x00\x00"},
    {kFileWmf, 0, 4, "\xD7\xCD\xC6\x9A"},
    {kFileEmf, 40, 4, " EMF"},
    {kFilePsd, 0, 4, "8BPS"},
    {kFileZrlEnciphered, 0, 4, "ZRL\x01"},
    {kFileZrl, 0, 4, "ZRLU"},
    {kFilePhotoCdOverview, 0, 7, "PCD_OPA"},
    {kFileJpeg2000, 4, 5, "jP  \x0D"},
    {kFileJpeg2000, 0, 2, "\xFF\x4F"},
    {kFileJpeg2000At4, 4, 2, "\xFF\x4F"},
    {kFileWbmp, 0, 2, "\x00\x00"},
    {kFileTga, 0, 0, ""},
    {kFileOleCompound, 0, 4, "\xD0\xCF\x11\xE0"},
};

// Just reaches the end of the furthest signature, the EMF mark of 4 bytes at offset 40.
constexpr int kProbeBytes = 44;
constexpr int kTgaFooterProbe = 18;  // "TRUEVISION-XFILE." and its zero byte
constexpr INT32 kPhotoCdIdOffset = 2048;

}  // namespace

FileTypeCode FileTypeGuesser::ExtensionType(CPXIO &io) {
    const IOManager *m = io.Manager();
    if (!m || m->kind != kIOFile || m->destination) return kFileUnknown;
    // The last dot counts, so "a.tga.wbm" is taken as WBMP.
    const char *dot = std::strrchr(m->name, '.');
    if (!dot) return kFileUnknown;
    if (strcasecmp(dot, ".wbmp") == 0 || strcasecmp(dot, ".wbm") == 0) return kFileWbmp;
    if (strcasecmp(dot, ".tga") == 0) return kFileTga;
    return kFileUnknown;
}

FileTypeCode FileTypeGuesser::Guess(CPXIO &io) {
    uint8_t head[kProbeBytes] = {};
    UINT32 got = io.Read(head, kProbeBytes);
    if (got == 0) {
        error = kErrRead;
        return kFileUnknown;
    }
    FileTypeCode result = kFileUnknown;
    for (const Signature &s : kSignatureTable) {
        // Checking against the bytes actually read keeps the zero fill of head from matching: a
        // file of one zero byte is not taken for WBMP.
        if (s.length == 0 || static_cast<UINT32>(s.offset + s.length) > got) continue;
        if (std::memcmp(head + s.offset, s.magic, static_cast<size_t>(s.length)) != 0) continue;
        if (s.code != kFileWbmp) return s.code;
        result = s.code;
        break;
    }
    FileTypeCode ext = ExtensionType(io);
    // A TGA file can also begin with two zero bytes, so its extension beats the provisional WBMP
    // match.
    if (ext == kFileTga) return ext;
    if (ext == kFileWbmp) result = kFileWbmp;
    // The footer is consulted only when the name settles nothing. If it cannot be read, the guess
    // ends as unknown with an error, even after a provisional WBMP match.
    if (ext == kFileUnknown) {
        uint8_t footer[kTgaFooterProbe];
        if (!io.Seek(-kTgaFooterProbe, 2) || !io.ReadExact(footer, kTgaFooterProbe)) {
            error = kErrRead;
            return kFileUnknown;
        }
        if (std::memcmp(footer, "TRUEVISION-XFILE.", 17) == 0) result = kFileTga;
    }
    if (result != kFileUnknown) return result;
    // A refused seek gives a plain unknown and leaves error as it was, whereas a failed read after
    // it sets kErrRead.
    if (!io.Seek(kPhotoCdIdOffset, 0)) return kFileUnknown;
    uint8_t id[3];
    if (!io.ReadExact(id, 3)) {
        error = kErrRead;
        return kFileUnknown;
    }
    return std::memcmp(id, "PCD", 3) == 0 ? kFilePhotoCdImage : kFileUnknown;
}
