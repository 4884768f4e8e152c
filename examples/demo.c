/* A short tour of what the library does so far: its version, a buffer
 * deflated and inflated, and an image-sized block written to memory. */
#include "pexilar30.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    char version[20];
    if (!_PX3GetLibVersion(version)) return 1;
    printf("library: %s\n", version);

    static unsigned char input[64 * 1024], packed[80 * 1024], unpacked[64 * 1024];
    for (size_t i = 0; i < sizeof input; ++i) input[i] = (unsigned char)((i * i) >> 7);
    UINT32 n = _PX3ZDeflateBuffer(input, sizeof input, packed, sizeof packed, 10);
    UINT32 m = _PX3ZInflateBuffer(packed, n, unpacked, sizeof unpacked, 0);
    printf("deflate: %u bytes -> %u bytes -> %u bytes (%s)\n", (unsigned)sizeof input, (unsigned)n, (unsigned)m,
           m == sizeof input && memcmp(input, unpacked, m) == 0 ? "identical" : "DIFFERENT");

    unsigned char block[256];
    HPX3IO dest = _PX3OpenMemoryDest(block, sizeof block, FALSE);
    _PX3Write(dest, "PX3 demo", 8);
    _PX3Write(dest, input, 100);
    printf("memory destination: %u bytes written, last error %d\n", (unsigned)_PX3CloseDest(dest),
           (int)_PX3GetLastError());
    return m == sizeof input ? 0 : 1;
}
