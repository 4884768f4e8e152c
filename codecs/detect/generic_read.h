// Reading any supported file to RGB, RGBA or a packed DIB in one call: the
// format is guessed, its own read export does the work, and an 8-bit or RGB
// result is expanded where the call wants more.
#ifndef PX_CODECS_DETECT_GENERIC_READ_H
#define PX_CODECS_DETECT_GENERIC_READ_H

#include "core/callbacks.h"
#include "core/io/cpxio.h"
#include "core/thread_state.h"
#include "pexilar30.h"

// Which read export the generic reader uses.
enum ReaderIndex : int {
    kReaderJpeg = 0,
    kReaderBmp = 1,
    kReaderGif = 2,
    kReaderPcx = 3,
    kReaderPng = 4,
    kReaderTiff = 5,
    kReaderTga = 6,
    kReaderWmf = 7,
    kReaderEmf = 8,
    kReaderPsd = 9,
    kReaderWbmp = 10,
    kReaderZrl = 11,
    kReaderZrlEnciphered = 12,
    kReaderPhotoCd = 13,
    kReaderNone = 14,
};

// The reader a stored file name's extension (case-insensitive, from its last
// ".") stands for.
ReaderIndex ReaderIndexFromExtension(const char *name);

// Lives on the frame's stack for one generic read: the thread's allocation
// callbacks are off while it lives, so every reader returns a GlobalAlloc
// block, and back in place when it goes, on every path.
class CPXGenericReadBase {
public:
    explicit CPXGenericReadBase(CPXThreadState &state);
    virtual ~CPXGenericReadBase();
    CPXGenericReadBase(const CPXGenericReadBase &) = delete;
    CPXGenericReadBase &operator=(const CPXGenericReadBase &) = delete;

    int error = 0;

    // The reader for the source and the depth of a DIB read; the source is
    // left at 0. 5 for an unknown or enciphered format, 47 for a PSD file a
    // DIB cannot hold.
    int ChooseReader(HPX3IO source, ReaderIndex &index, UINT32 &dibDepth);
    void *ReadRGB(HPX3IO source, UINT32 *width, UINT32 *height);
    void *ReadRGBA(HPX3IO source, UINT32 *width, UINT32 *height);
    void *ReadDIB(HPX3IO source);

private:
    // The reader for an RGB or RGBA read; false with 2 (unknown) or 52
    // (enciphered ZRL).
    bool ChooseForPixels(HPX3IO source, ReaderIndex &index);
    // The format's export at 24 bits (8 bits expanded through its palette).
    void *ReadTrueColour(HPX3IO source, ReaderIndex index, UINT32 &width, UINT32 &height);
    // A metafile of any source, drawn from the source's own bytes on black:
    // R, G, B rows, or a packed DIB.
    void *ReadMetafile(HPX3IO source, UINT32 &width, UINT32 &height, bool dib);

    CPXThreadState &state_;
    ReadAllocCallbacks saved_;
};

#endif
