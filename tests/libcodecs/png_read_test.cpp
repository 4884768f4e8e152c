// _PX3ReadPNG and the header exports: a golden table over PngSuite, 16-bit
// samples against OpenCV, header values against the chunks themselves, gamma,
// background and text rules, and the errors.
#include "core/byte_order.h"
#include "pexilar30.h"
#include "support/oracle.h"
#include "support/png_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of expected results. GoldenTableOverPngSuite reads the file once for each entry of
// kModes and compares the joined error codes, the size and one running hash over all those reads.
struct Golden {
    const char *file;
    // The size reported by the last read that succeeded; 0 x 0 for the corrupt files, where no
    // read does.
    UINT32 width, height;
    // Error codes of the reads at 1, 8, 16, 16 with flag 4, 24, 32, 48, 64
    // bits, as a DIB, and at 24 bits with gamma correction.
    const char *errors;
    // FNV-1a over every returned block and palette, in that order.
    uint64_t hash;
};

// Files with the same picture share a hash, whatever their interlacing or chunk layout: basi0g01
// and basn0g01 are equal, and so are the oi files of one colour type. Most corrupt files share a
// hash too, as they return no pixels. xcsn0g01 has the hash of basn0g01, because its error 15
// still comes with the decoded rows.
const Golden kGolden[] = {
    {"basi0g01.png", 32, 32, "0 0 0 17 0 0 17 17 0 0", 0x8366247a79abf276ull},
    {"basi0g02.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0xf9e33adf285251e9ull},
    {"basi0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x1f435624ea4f1731ull},
    {"basi0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x6a11cb2a97fd1de4ull},
    {"basi0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd1cc81e4c04b58ecull},
    {"basi2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xe46d381caa35905eull},
    {"basi2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"basi3p01.png", 32, 32, "0 0 28 17 0 0 17 17 0 0", 0x50781864e44f0bd3ull},
    {"basi3p02.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xc5293cb21eed1593ull},
    {"basi3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xc7c589a0252c1424ull},
    {"basi3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x78d22f3cd5f926adull},
    {"basi4a08.png", 32, 32, "28 28 0 17 0 0 17 17 0 0", 0x6947acc8d9db1633ull},
    {"basi4a16.png", 32, 32, "28 28 0 28 0 0 28 0 0 0", 0xe163fe1578eae5daull},
    {"basi6a08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xe9c8297662e36593ull},
    {"basi6a16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0xd7a4da70b1b7a922ull},
    {"basn0g01.png", 32, 32, "0 0 0 17 0 0 17 17 0 0", 0x8366247a79abf276ull},
    {"basn0g02.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0xf9e33adf285251e9ull},
    {"basn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x1f435624ea4f1731ull},
    {"basn0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x6a11cb2a97fd1de4ull},
    {"basn0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd1cc81e4c04b58ecull},
    {"basn2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xe46d381caa35905eull},
    {"basn2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"basn3p01.png", 32, 32, "0 0 28 17 0 0 17 17 0 0", 0x50781864e44f0bd3ull},
    {"basn3p02.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xc5293cb21eed1593ull},
    {"basn3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xc7c589a0252c1424ull},
    {"basn3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x78d22f3cd5f926adull},
    {"basn4a08.png", 32, 32, "28 28 0 17 0 0 17 17 0 0", 0x6947acc8d9db1633ull},
    {"basn4a16.png", 32, 32, "28 28 0 28 0 0 28 0 0 0", 0xe163fe1578eae5daull},
    {"basn6a08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xe9c8297662e36593ull},
    {"basn6a16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0xd7a4da70b1b7a922ull},
    {"bgai4a08.png", 32, 32, "28 28 0 17 0 0 17 17 0 0", 0x6947acc8d9db1633ull},
    {"bgai4a16.png", 32, 32, "28 28 0 28 0 0 28 0 0 0", 0xe163fe1578eae5daull},
    {"bgan6a08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xe9c8297662e36593ull},
    {"bgan6a16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0xd7a4da70b1b7a922ull},
    {"bgbn4a08.png", 32, 32, "28 28 0 17 0 0 17 17 0 0", 0x6947acc8d9db1633ull},
    {"bggn4a16.png", 32, 32, "28 28 0 28 0 0 28 0 0 0", 0x5fdf80f46f16f6baull},
    {"bgwn6a08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x59d3b0859e40f70aull},
    {"bgyn6a16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x992d398499d71f62ull},
    {"ccwn2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x84fad13faf831f3dull},
    {"ccwn3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xaa5734fb778347edull},
    {"cdfn2c08.png", 8, 32, "28 28 28 17 0 0 17 17 0 0", 0x8b4abf3abe6dc380ull},
    {"cdhn2c08.png", 32, 8, "28 28 28 17 0 0 17 17 0 0", 0x1d503ad561358f2full},
    {"cdsn2c08.png", 8, 8, "28 28 28 17 0 0 17 17 0 0", 0x7a43def96ef95230ull},
    {"cdun2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x29d49371f11aaf27ull},
    {"ch1n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xc7c589a0252c1424ull},
    {"ch2n3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x78d22f3cd5f926adull},
    {"cm0n0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x67eae9a94873d2abull},
    {"cm7n0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x67eae9a94873d2abull},
    {"cm9n0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x67eae9a94873d2abull},
    {"cs3n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x01f6a65be202098eull},
    {"cs3n3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x599cfdeb561a9f27ull},
    {"cs5n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x467764e3e1b69e0eull},
    {"cs5n3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xb4f75403ff54e09dull},
    {"cs8n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xaca628adf0472f8eull},
    {"cs8n3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x65278c837c9bc03dull},
    {"ct0n0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x67eae9a94873d2abull},
    {"ct1n0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x67eae9a94873d2abull},
    {"cten0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x204c67ad8a5cfc21ull},
    {"ctfn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0xe2e026bad79f60c1ull},
    {"ctgn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x199d0797dd5362b1ull},
    {"cthn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0xcd9111270362a041ull},
    {"ctjn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x209f1f75436b3ef1ull},
    {"ctzn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x67eae9a94873d2abull},
    {"exif2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xb80e645be47812baull},
    {"f00n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0xacdc4750fac45205ull},
    {"f00n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x74902ded911da8bcull},
    {"f01n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0xc327fe3c95a9dc73ull},
    {"f01n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x91dd3c5406673532ull},
    {"f02n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x22f1e12839de0e8bull},
    {"f02n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x11b919facea07810ull},
    {"f03n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x2d8266769ad44c0full},
    {"f03n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xd7f120a5e05805b0ull},
    {"f04n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x1c04f5abfc0b2831ull},
    {"f04n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xf64bcfa8fcea0154ull},
    {"f99n0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x4674ef329bac4b09ull},
    {"g03n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xc31dc378c3b0bff5ull},
    {"g03n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xf6b74346348cf0e0ull},
    {"g03n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x43260b56824854c9ull},
    {"g04n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xfd69f988632ed725ull},
    {"g04n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x0a0a2347f9fa1548ull},
    {"g04n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x380eadddaf3283a3ull},
    {"g05n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd4d6f3f0d9ed0258ull},
    {"g05n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xca32b62d5b5b963bull},
    {"g05n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xc11b5095cb62849eull},
    {"g07n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0x3065ef434d86bcd0ull},
    {"g07n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x573c44cf46a2c582ull},
    {"g07n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x9ccc69f586bb72b2ull},
    {"g10n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0x4a4d8517a2bd16baull},
    {"g10n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x48d9d498d229ad80ull},
    {"g10n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x0801967b2fa978d8ull},
    {"g25n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0x9aa929443c4a20e1ull},
    {"g25n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xb0def87b5ff819feull},
    {"g25n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xb4927af5fb6c0945ull},
    {"oi1n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd1cc81e4c04b58ecull},
    {"oi1n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"oi2n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd1cc81e4c04b58ecull},
    {"oi2n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"oi4n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd1cc81e4c04b58ecull},
    {"oi4n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"oi9n0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0xd1cc81e4c04b58ecull},
    {"oi9n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"pp0n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"pp0n6a08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x983bc40672a12572ull},
    {"ps1n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x6a11cb2a97fd1de4ull},
    {"ps1n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"ps2n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x6a11cb2a97fd1de4ull},
    {"ps2n2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x12d2498e804a94e7ull},
    {"s01i3p01.png", 1, 1, "0 0 28 17 0 0 17 17 0 0", 0xb15984759f909e35ull},
    {"s01n3p01.png", 1, 1, "0 0 28 17 0 0 17 17 0 0", 0xb15984759f909e35ull},
    {"s02i3p01.png", 2, 2, "0 0 28 17 0 0 17 17 0 0", 0x74421be2098c8121ull},
    {"s02n3p01.png", 2, 2, "0 0 28 17 0 0 17 17 0 0", 0x74421be2098c8121ull},
    {"s03i3p01.png", 3, 3, "0 0 28 17 0 0 17 17 0 0", 0x3e16508770e67aabull},
    {"s03n3p01.png", 3, 3, "0 0 28 17 0 0 17 17 0 0", 0x3e16508770e67aabull},
    {"s04i3p01.png", 4, 4, "0 0 28 17 0 0 17 17 0 0", 0x8de2622dbf70bf33ull},
    {"s04n3p01.png", 4, 4, "0 0 28 17 0 0 17 17 0 0", 0x8de2622dbf70bf33ull},
    {"s05i3p02.png", 5, 5, "17 0 28 17 0 0 17 17 0 0", 0x39fa96a09324142eull},
    {"s05n3p02.png", 5, 5, "17 0 28 17 0 0 17 17 0 0", 0x39fa96a09324142eull},
    {"s06i3p02.png", 6, 6, "17 0 28 17 0 0 17 17 0 0", 0xa3c73ef9a74cc600ull},
    {"s06n3p02.png", 6, 6, "17 0 28 17 0 0 17 17 0 0", 0xa3c73ef9a74cc600ull},
    {"s07i3p02.png", 7, 7, "17 0 28 17 0 0 17 17 0 0", 0xfe2fb66149c805e3ull},
    {"s07n3p02.png", 7, 7, "17 0 28 17 0 0 17 17 0 0", 0xfe2fb66149c805e3ull},
    {"s08i3p02.png", 8, 8, "17 0 28 17 0 0 17 17 0 0", 0xe3ac4fd95c928741ull},
    {"s08n3p02.png", 8, 8, "17 0 28 17 0 0 17 17 0 0", 0xe3ac4fd95c928741ull},
    {"s09i3p02.png", 9, 9, "17 0 28 17 0 0 17 17 0 0", 0x16d41f94e8d93e71ull},
    {"s09n3p02.png", 9, 9, "17 0 28 17 0 0 17 17 0 0", 0x16d41f94e8d93e71ull},
    {"s32i3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xd8055f147e918d3full},
    {"s32n3p04.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xd8055f147e918d3full},
    {"s33i3p04.png", 33, 33, "17 0 28 17 0 0 17 17 0 0", 0x0012666b791e0843ull},
    {"s33n3p04.png", 33, 33, "17 0 28 17 0 0 17 17 0 0", 0x0012666b791e0843ull},
    {"s34i3p04.png", 34, 34, "17 0 28 17 0 0 17 17 0 0", 0x8d0e1d9696a8ad28ull},
    {"s34n3p04.png", 34, 34, "17 0 28 17 0 0 17 17 0 0", 0x8d0e1d9696a8ad28ull},
    {"s35i3p04.png", 35, 35, "17 0 28 17 0 0 17 17 0 0", 0x26bbf800a822d6c3ull},
    {"s35n3p04.png", 35, 35, "17 0 28 17 0 0 17 17 0 0", 0x26bbf800a822d6c3ull},
    {"s36i3p04.png", 36, 36, "17 0 28 17 0 0 17 17 0 0", 0xc736c3c7328706fbull},
    {"s36n3p04.png", 36, 36, "17 0 28 17 0 0 17 17 0 0", 0xc736c3c7328706fbull},
    {"s37i3p04.png", 37, 37, "17 0 28 17 0 0 17 17 0 0", 0xc861df901c22774dull},
    {"s37n3p04.png", 37, 37, "17 0 28 17 0 0 17 17 0 0", 0xc861df901c22774dull},
    {"s38i3p04.png", 38, 38, "17 0 28 17 0 0 17 17 0 0", 0xc18747df2cbae26cull},
    {"s38n3p04.png", 38, 38, "17 0 28 17 0 0 17 17 0 0", 0xc18747df2cbae26cull},
    {"s39i3p04.png", 39, 39, "17 0 28 17 0 0 17 17 0 0", 0x863492acc211a079ull},
    {"s39n3p04.png", 39, 39, "17 0 28 17 0 0 17 17 0 0", 0x863492acc211a079ull},
    {"s40i3p04.png", 40, 40, "17 0 28 17 0 0 17 17 0 0", 0xbc4c5ccebbf84c96ull},
    {"s40n3p04.png", 40, 40, "17 0 28 17 0 0 17 17 0 0", 0xbc4c5ccebbf84c96ull},
    {"tbbn0g04.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x2b302e6b932866c0ull},
    {"tbbn2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0x5593eea5f1203c4eull},
    {"tbbn3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x26eb3365ec4736efull},
    {"tbgn2c16.png", 32, 32, "28 28 28 17 0 0 0 0 0 0", 0xc68638cb5e1ee414ull},
    {"tbgn3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xe844c677d3c0d839ull},
    {"tbrn2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x90a02344210f28f3ull},
    {"tbwn0g16.png", 32, 32, "17 0 0 0 0 0 17 0 0 0", 0x6d051c8d5d1ccbd0ull},
    {"tbwn3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x7e31684cf0ca2b06ull},
    {"tbyn3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xb5ea0394f01774a1ull},
    {"tm3n3p02.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x7ed960bb649724f8ull},
    {"tp0n0g08.png", 32, 32, "17 0 0 17 0 0 17 17 0 0", 0x84c5497639309f8eull},
    {"tp0n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0x224295beb690c4f6ull},
    {"tp0n3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0xaf2fc67e10e372e8ull},
    {"tp1n3p08.png", 32, 32, "17 0 28 17 0 0 17 17 0 0", 0x26f85c0d787c7a52ull},
    {"xc1n0g08.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xc9n2c08.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xcrn0g04.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xcsn0g01.png", 0, 0, "15 15 15 17 15 15 17 17 15 15", 0x8366247a79abf276ull},
    {"xd0n2c08.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xd3n2c08.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xd9n2c08.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xdtn0g01.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xhdn0g08.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xlfn0g04.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xs1n0g01.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xs2n0g01.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xs4n0g01.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"xs7n0g01.png", 0, 0, "15 15 15 15 15 15 15 15 15 15", 0xaa8afad682c6e383ull},
    {"z00n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xd892fb2239c79b4aull},
    {"z03n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xd892fb2239c79b4aull},
    {"z06n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xd892fb2239c79b4aull},
    {"z09n2c08.png", 32, 32, "28 28 28 17 0 0 17 17 0 0", 0xd892fb2239c79b4aull},
};

// A depth of 0 together with flag 2 asks for a DIB; flag 1 asks for gamma correction.
struct Mode {
    UINT32 bits, flags;
};
// The order is part of the golden data: it fixes the position of each code in the errors strings
// and the order in which blocks enter the hash. For basn0g16, "17 0 0 0 0 0 17 0 0 0" means that
// only the first mode, 1 bit, and the seventh, 48 bits, are refused. A new or moved mode needs a
// new table.
const Mode kModes[] = {{1, 0}, {8, 0}, {16, 0}, {16, 4}, {24, 0}, {32, 0}, {48, 0}, {64, 0}, {0, 2}, {24, 1}};

// Folds n bytes into h, which carries over from call to call, so several blocks hash like one long
// block. The xor comes before the multiplication, which wraps modulo 2^64. With n = 0 the hash
// stays as it is and p is not read, so the empty pixel vector of a refused read is fine here.
void Fnv(uint64_t &h, const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// Corrupt files (names starting with x) end with error 15 at every depth, or
// with the depth's own refusal, and never crash; the others decode the same
// as when the table was checked against Pillow and OpenCV.
TEST(PngRead, GoldenTableOverPngSuite) {
    for (const Golden &g : kGolden) {
        uint64_t h = 1469598103934665603ull;
        std::string errors;
        UINT32 w = 0, ht = 0;
        for (const Mode &m : kModes) {
            pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite(g.file), m.bits, m.flags);
            errors += (errors.empty() ? "" : " ") + std::to_string(r.error);
            // Refused reads do not touch the size, so the 0 x 0 from above survives when every
            // mode fails.
            if (r.error == 0) w = r.width, ht = r.height;
            Fnv(h, r.pixels.data(), r.pixels.size());
            // The palette is hashed in full after refused reads as well, so a change in what a
            // failing read leaves in it also shows up.
            Fnv(h, reinterpret_cast<const uint8_t *>(r.palette), sizeof r.palette);
        }
        EXPECT_EQ(errors, g.errors) << g.file;
        EXPECT_EQ(w, g.width) << g.file;
        EXPECT_EQ(ht, g.height) << g.file;
        EXPECT_EQ(h, g.hash) << g.file;
        // A corrupt file may fail some modes with the code of the depth, as xcsn0g01 does with 17,
        // but at least one mode has to report the damage itself.
        if (g.file[0] == 'x') {
            EXPECT_NE(errors.find("15"), std::string::npos) << g.file;
        }
    }
}

// OpenCV's 16-bit decoding (BGR order) against 48, 64 and 16 with flag 4.
TEST(PngRead, SixteenBitSamplesEqualOpenCV) {
    if (!pxtest::PythonHas({"cv2", "numpy"})) GTEST_SKIP() << "OpenCV missing";
    const char *files[] = {"basn2c16.png", "basi6a16.png", "basn0g16.png", "oi4n2c16.png"};
    pxtest::TempDir dir;
    // The output directory goes first: the script takes it as sys.argv[1] and treats everything
    // after it as input files.
    std::vector<std::string> args{dir.Path()};
    for (const char *f : files) args.push_back(pxtest::PngSuite(f));
    // OpenCV returns colour as BGR or BGRA. The index list [2, 1, 0, 3], cut to the number of
    // channels, turns that into RGB or RGBA, and grey images have no third dimension and stay as
    // they are. Samples are written as little-endian 16-bit values without padding, to a file
    // named after the PNG with .raw added.
    const char *script = R"PY(
import sys, cv2, numpy as np
for path in sys.argv[2:]:
    a = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if a.ndim == 3:
        a = a[..., [2, 1, 0, 3][:a.shape[2]]]
    open(sys.argv[1] + '/' + path.rsplit('/', 1)[1] + '.raw', 'wb').write(np.ascontiguousarray(a).astype('<u2').tobytes())
)PY";
    ASSERT_EQ(pxtest::RunPython(script, args), 0);
    for (const char *f : files) {
        std::vector<uint8_t> want = pxtest::ReadFileBytes(dir.File(std::string(f) + ".raw"));
        // Byte 25 is the colour type in IHDR: 8 bytes of signature, 8 of chunk length and type, 4
        // of width, 4 of height and 1 of bit depth come before it.
        int ct = pxtest::ReadFileBytes(pxtest::PngSuite(f))[25];
        // Each colour type is read at the depth that keeps its 16-bit samples: grey at 16 bits
        // with flag 4, RGB at 48 and RGBA at 64.
        UINT32 bits = ct == 0 ? 16 : ct == 2 ? 48 : 64;
        pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite(f), bits, ct == 0 ? 4 : 0);
        ASSERT_EQ(r.error, 0) << f;
        // The comparison covers the bytes OpenCV produced; anything after them in our block is
        // left out.
        r.pixels.resize(want.size());
        EXPECT_TRUE(r.pixels == want) << f;
        if (ct == 2) {  // the same file at 64 bits: opaque alpha 65535
            pxtest::PngRead a = pxtest::ReadPngFile(pxtest::PngSuite(f), 64, 0);
            ASSERT_EQ(a.error, 0);
            // A 64-bit pixel has 8 bytes, three colour samples and then alpha, so bytes 6 and 7
            // are the alpha of the first pixel and bytes 0 to 5 its colour.
            EXPECT_EQ(a.pixels[6], 0xFF);
            EXPECT_EQ(a.pixels[7], 0xFF);
            EXPECT_EQ(std::memcmp(a.pixels.data(), want.data(), 6), 0);
        }
    }
}

// The header exports against the chunks as stored.
TEST(PngRead, HeaderValuesEqualTheChunks) {
    for (const Golden &g : kGolden) {
        // The corrupt files are left out, since the checks below need a header and chunks that can
        // be read.
        if (g.file[0] == 'x') continue;
        std::vector<uint8_t> bytes = pxtest::ReadFileBytes(pxtest::PngSuite(g.file));
        auto chunks = pxtest::ListPngChunks(bytes);
        ASSERT_FALSE(chunks.empty());
        const auto &ihdr = chunks[0].data;
        // A file without pHYs must report a density of zero in all three fields.
        ResolutionRecord phys{0, 0, 0};
        // What the header export must report for transparency: 0xFFFFFFFF in all four values when
        // there is no tRNS chunk. A grey file puts its sample in the fourth value and zeros in the
        // other three; an RGB file fills the first three and has zero in the fourth.
        UINT32 tr[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        int plte = -1;
        for (const auto &c : chunks) {
            if (c.type == "pHYs") phys = {ReadBE32(c.data.data()), ReadBE32(c.data.data() + 4), c.data[8]};
            if (c.type == "PLTE") plte = int(c.data.size() / 3);
            if (c.type == "tRNS" && ihdr[9] == 0) tr[3] = ReadBE16(c.data.data()), tr[0] = tr[1] = tr[2] = 0;
            if (c.type == "tRNS" && ihdr[9] == 2)
                for (int i = 0; i < 3; ++i) tr[i] = ReadBE16(c.data.data() + 2 * i), tr[3] = 0;
        }
        HPX3IO src = _PX3OpenMemorySource(bytes.data(), UINT32(bytes.size()));
        UINT32 w, h, depth, ct, il, r, gr, b, grey;
        // The nines make sure that the zeros expected for a file without pHYs are written by the
        // call and were not there before.
        ResolutionRecord density{9, 9, 9};
        ASSERT_TRUE(_PX3GetPNGDimsEx(src, &w, &h, &depth, &ct, &il, &density, nullptr, &r, &gr, &b, &grey)) << g.file;
        EXPECT_EQ(w, ReadBE32(ihdr.data()));
        EXPECT_EQ(h, ReadBE32(ihdr.data() + 4));
        EXPECT_EQ(depth, ihdr[8]);
        EXPECT_EQ(ct, ihdr[9]);
        EXPECT_EQ(il, ihdr[12]);
        EXPECT_EQ(density.x, phys.x) << g.file;
        EXPECT_EQ(density.y, phys.y);
        EXPECT_EQ(density.unit, phys.unit);
        // Only grey and RGB files name a single transparent colour in tRNS. In a palette file the
        // chunk holds alphas, so these values are not compared there.
        if (ct == 0 || ct == 2) {
            EXPECT_EQ(r, tr[0]) << g.file;
            EXPECT_EQ(gr, tr[1]);
            EXPECT_EQ(b, tr[2]);
            EXPECT_EQ(grey, tr[3]) << g.file;
        }
        // The DIB states pHYs in pixels per metre, and nothing for an aspect ratio.
        pxtest::PngRead dib = pxtest::ReadPngBytes(bytes, 0, 2);
        ASSERT_EQ(dib.error, 0);
        // Offsets 24 and 28 are the horizontal and vertical pixels per metre in the 40-byte
        // BITMAPINFOHEADER at the start of the block. Unit 1 in pHYs means metres; with any other
        // unit the numbers are only a ratio and the DIB must say 0.
        EXPECT_EQ(ReadLE32(dib.pixels.data() + 24), phys.unit == 1 ? phys.x : 0) << g.file;
        EXPECT_EQ(ReadLE32(dib.pixels.data() + 28), phys.unit == 1 ? phys.y : 0) << g.file;
        // The header call has moved the source, and the palette call reads the file from its
        // signature on, so the source is set back to the start.
        ASSERT_TRUE(_PX3Seek(src, 0, 0));
        // A marker for files that have neither PLTE nor grey samples: the call succeeds for them
        // but must leave the count alone.
        UINT32 colours = 12345;
        RGBQUAD pal[256];
        ASSERT_TRUE(_PX3GetPNGPalette(src, &colours, pal));
        // PLTE has 3 bytes per entry, so 12 bytes give 4 colours. A grey file without it counts
        // the levels of its depth: 4 at 2 bits, 65536 at 16 bits, which is more than the 256
        // entries of the array. Other files keep the marker.
        UINT32 wantColours = plte >= 0 ? UINT32(plte) : ct == 0 ? (1u << depth) : 12345;
        EXPECT_EQ(colours, wantColours) << g.file;
        _PX3CloseSource(src);
    }
}

TEST(PngRead, PaletteEntriesPastPlteRepeatEntryZero) {
    // basn3p02: 2 bits, 4 PLTE entries.
    RGBQUAD pal[256];
    UINT32 colours = 0;
    HPX3IO src = _PX3OpenFileSource(pxtest::PngSuite("basn3p02.png").c_str());
    ASSERT_TRUE(_PX3GetPNGPalette(src, &colours, pal));
    _PX3CloseSource(src);
    EXPECT_EQ(colours, 4u);
    // All 256 entries are written, though the count says 4, so an index beyond the palette still
    // finds a defined colour.
    for (int i = 4; i < 256; ++i) {
        EXPECT_EQ(std::memcmp(&pal[i], &pal[0], 4), 0) << i;
    }
    EXPECT_EQ(pal[0].rgbReserved, 255);
    // A grey file gets the ramp of its depth: 2 bits step 85.
    src = _PX3OpenFileSource(pxtest::PngSuite("basn0g02.png").c_str());
    ASSERT_TRUE(_PX3GetPNGPalette(src, &colours, pal));
    _PX3CloseSource(src);
    EXPECT_EQ(colours, 4u);
    // The ramp is 0, 85, 170, 255, since 255 / 3 = 85 for the four levels of 2 bits.
    EXPECT_EQ(pal[1].rgbRed, 85);
    EXPECT_EQ(pal[3].rgbBlue, 255);
}

// tRNS alphas reach the reserved bytes of the palettes of header and 8-bit
// reads; a 1-bit read (and so a 1-bit DIB) keeps reserved 255 throughout.
TEST(PngRead, PaletteAlphasByDepth) {
    // RGBQUAD stores blue, green, red, reserved. Entry 0 is opaque, and entry 1 has alpha 0, the
    // value that each read below keeps or replaces.
    const RGBQUAD palette[2] = {{10, 20, 30, 255}, {40, 50, 60, 0}};
    // 0x40 is 01000000 in binary, and the leftmost pixel sits in the highest bit: pixel 0 has
    // index 0 and pixel 1 has index 1.
    const std::vector<uint8_t> image = {0x40};  // indices 0, 1
    int error = -1;
    std::vector<uint8_t> file = pxtest::WritePngBytes(image.data(), 2, 1, 1, 1, 2, palette, 3, 0, nullptr, 2, &error);
    ASSERT_EQ(error, 0);
    RGBQUAD header[256];
    UINT32 colours = 0;
    HPX3IO src = _PX3OpenMemorySource(file.data(), UINT32(file.size()));
    ASSERT_TRUE(_PX3GetPNGPalette(src, &colours, header));
    _PX3CloseSource(src);
    EXPECT_EQ(header[1].rgbReserved, 0);
    // The expected reserved byte of entry 1 for an 8-bit read, a 1-bit read and a DIB of the same
    // file.
    const struct {
        UINT32 bits, flags;
        BYTE reserved;
    } cases[] = {{8, 0, 0}, {1, 0, 255}, {0, 2, 255}};
    for (const auto &c : cases) {
        pxtest::PngRead read = pxtest::ReadPngBytes(file, c.bits, c.flags);
        ASSERT_EQ(read.error, 0) << c.bits;
        // In a DIB the colour table follows the 40-byte header, and entry 1 begins 4 bytes into
        // it. The other reads return the palette apart from the pixels. Byte 0 of the entry is its
        // blue value, 40, and byte 3 the reserved one.
        const BYTE *entry1 = c.flags & 2 ? &read.pixels[40 + 4] : reinterpret_cast<const BYTE *>(&read.palette[1]);
        EXPECT_EQ(entry1[0], 40) << c.bits;
        EXPECT_EQ(entry1[3], c.reserved) << c.bits;
    }
}

TEST(PngRead, ArgumentAndHandleErrors) {
    UINT32 w, h, d, c, i, r, g, b, grey;
    EXPECT_FALSE(_PX3GetPNGDims(nullptr, &w, &h, &d, &c, &i, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // An address that belongs to no open source: it must be told apart from a null handle, with 38
    // in place of 5.
    int dummy = 0;
    EXPECT_FALSE(_PX3GetPNGDims(&dummy, &w, &h, &d, &c, &i, nullptr));
    EXPECT_EQ(_PX3GetLastError(), 38);
    HPX3IO src = _PX3OpenFileSource(pxtest::PngSuite("basn2c08.png").c_str());
    // The pointer for the red value is null here and that is refused, while the two null pointers
    // before it are allowed, as the next call shows. That call also succeeds without a seek, so
    // the refusal must leave the source ready for a header read.
    EXPECT_FALSE(_PX3GetPNGDimsEx(src, &w, &h, &d, &c, &i, nullptr, nullptr, nullptr, &g, &b, &grey));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_TRUE(_PX3GetPNGDimsEx(src, &w, &h, &d, &c, &i, nullptr, nullptr, &r, &g, &b, &grey));
    // The file has no transparent colour, which is reported as 0xFFFFFFFF and not as 0, because 0
    // is a valid sample value.
    EXPECT_EQ(r, 0xFFFFFFFFu);
    EXPECT_EQ(grey, 0xFFFFFFFFu);
    _PX3CloseSource(src);
    // One refused read: the depth and flags asked for, whether a palette buffer is passed, and the
    // code that must come back.
    struct Case {
        const char *file;
        UINT32 bits, flags;
        bool palette;
        int error;
    } cases[] = {
        {"basn2c08.png", 12, 0, true, 5},   // no such depth
        {"basn3p08.png", 8, 0, false, 28},  // index rows need a palette
        {"basn2c08.png", 8, 0, true, 28},   // RGB has no index form
        {"basn2c16.png", 8, 0, true, 28},
        {"basn2c16.png", 16, 4, true, 17},  // 16-bit grey only
        {"basn4a16.png", 16, 4, true, 28},
        {"basn2c08.png", 48, 0, true, 17},
    };
    for (const Case &k : cases) {
        pxtest::PngRead rd = pxtest::ReadPngFile(pxtest::PngSuite(k.file), k.bits, k.flags, k.palette);
        EXPECT_EQ(rd.error, k.error) << k.file << " " << k.bits;
        // A refusal of this kind returns no block at all, unlike a damaged file, which can return
        // the rows read before the damage.
        EXPECT_TRUE(rd.pixels.empty());
    }
}

// A file cut inside its image data: error 15, and the block with the rows
// read so far (the rest zero). Noise does not compress, so the image data
// spans several IDAT chunks of which the first ones arrive whole.
TEST(PngRead, TruncatedFileReturnsPartialImage) {
    // 128 x 128 pixels of 3 bytes make 49152 bytes in rows of 384. The fixed seed gives the same
    // noise on each run.
    std::vector<uint8_t> image = pxtest::PseudoRandomBytes(128 * 128 * 3, 7);
    int error = -1;
    std::vector<uint8_t> bytes =
        pxtest::WritePngBytes(image.data(), 128, 128, 384, 8, 0, nullptr, 2, 0, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    // About half of the rows survive the cut. The check below asks for only the first 32 of 128,
    // which leaves room for data that arrived but could not be decoded into whole rows.
    bytes.resize(bytes.size() / 2);
    pxtest::PngRead cut = pxtest::ReadPngBytes(bytes, 24, 0);
    EXPECT_EQ(cut.error, 15);
    ASSERT_EQ(cut.pixels.size(), image.size());
    EXPECT_EQ(std::memcmp(cut.pixels.data(), image.data(), 384 * 32), 0);
    // The last byte belongs to the last row, far behind the cut, so it shows that the unread part
    // of the block is zero and not left uninitialised.
    EXPECT_EQ(cut.pixels.back(), 0);
}

// A text chunk that claims 1.7 GB in a file of a few hundred bytes (found by
// fuzzing): refused as a damaged file without allocating its stated length.
TEST(PngRead, HugeChunkLengthIsRefusedCheaply) {
    std::vector<uint8_t> bytes = pxtest::ReadFileBytes(pxtest::PngSuite("basn0g08.png"));
    // The length field 0x67000000 is 1728053248. After it come the type, the keyword "Com" with
    // its closing zero, the compression method 0 and the first two bytes of a zlib stream, so the
    // chunk looks genuine up to the point where its data would have to follow.
    const uint8_t zTxt[] = {0x67, 0, 0, 0, 'z', 'T', 'X', 't', 'C', 'o', 'm', 0, 0, 0x78, 0x9C};
    // Offset 33 is the end of IHDR: 8 bytes of signature, then 4 of length, 4 of type, 13 of data
    // and 4 of CRC.
    bytes.insert(bytes.begin() + 33, std::begin(zTxt), std::end(zTxt));
    // The 24-bit read and the DIB read both have to refuse the file; a depth of 0 selects the DIB
    // through flag 2.
    for (UINT32 bits : {24u, 0u}) {
        pxtest::PngRead r = pxtest::ReadPngBytes(bytes, bits, bits ? 0 : 2);
        EXPECT_EQ(r.error, 15);
        EXPECT_TRUE(r.pixels.empty());
    }
}

// Dimensions whose sizes pass 2^32 (where a size formed in a 32-bit size_t
// would wrap) are refused before the rows are read, the same on every build:
// 28 for a depth the file cannot give, 1 where the block would be too large,
// 17 where our 16-bit reads find only 8-bit samples, 15 past libpng's limit
// of a million pixels a side. The IDAT holds 1000 bytes of rows.
TEST(PngRead, HostileDimensionsAreRefused) {
    // A header to build and the codes it must give. At 24 bits the first case would need 3 * 10^12
    // bytes, far past 2^32, hence the 1. The line-by-line code comes last and can differ from the
    // others: the 65536 x 65536 grey file gives 15 there, where most whole-image reads give 1.
    struct Case {
        UINT32 width, height;
        int depth, colourType;
        const char *errors;  // at 1, 8, 16, 24, 32, 48 and 64 bits, as a DIB, and line by line
    } cases[] = {
        {1000000, 1000000, 8, 6, "28 28 28 1 1 17 17 1 28"},
        {1000000, 5000, 16, 6, "28 28 28 1 1 1 1 1 28"},   // 4 * 10^10 bytes at 64 bits
        {1000000, 2200, 8, 6, "28 28 28 1 1 17 17 1 28"},  // 8.8 * 10^9 bytes at 32 bits
        {65536, 65536, 8, 0, "17 1 1 1 1 17 17 1 15"},     // 2^32 grey bytes
        {1000000, 1000000, 1, 0, "1 1 1 1 1 17 17 1 15"},
        {0x7FFFFFFF, 1, 8, 0, "15 15 15 15 15 15 15 15 15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint8_t> file =
            pxtest::BuildPng(c.width, c.height, c.depth, c.colourType, {}, std::vector<uint8_t>(1000, 0), 1000);
        std::string errors;
        // The order must match the errors strings of the cases, with 0 for the DIB at the end; the
        // line reader's code is added after the loop.
        for (UINT32 bits : {1u, 8u, 16u, 24u, 32u, 48u, 64u, 0u}) {
            const pxtest::PngRead r = pxtest::ReadPngBytes(file, bits, bits ? 0 : 2);
            // Each of these reads has to fail without handing out a block, whichever code it
            // reports.
            EXPECT_TRUE(r.pixels.empty()) << bits;
            errors += (errors.empty() ? "" : " ") + std::to_string(r.error);
        }
        errors += " " + std::to_string(pxtest::ReadPngLinesBytes(file, true, 0).error);
        EXPECT_EQ(errors, c.errors);
    }
}

// Notes each call before deciding, so the call that cancels is recorded too. The last argument is
// the address of the caller's vector, passed through the callback as an integer. Rows 0 and 1
// continue, row 2 returns 0 and stops the read.
PX_STDCALL BOOL StopAtStepTwo(INT32 row, INT32 rows, UINT_PTR seen) {
    reinterpret_cast<std::vector<std::pair<int, int>> *>(seen)->push_back({row, rows});
    return row < 2;
}

// Progress counts rows over all passes divided by the passes (an Adam7 file
// reports each step seven rows apart); 0 from the callback cancels with error
// 14 and the block with the rows read so far.
TEST(PngRead, ProgressAndCancel) {
    for (UINT32 bits : {24u, 32u, 16u, 0u}) {
        std::vector<std::pair<int, int>> seen;
        _PX3SetCallback(StopAtStepTwo, reinterpret_cast<UINT_PTR>(&seen));
        pxtest::PngRead r = pxtest::ReadPngFile(pxtest::PngSuite("basi0g08.png"), bits, bits ? 0 : 2);
        // The callback is removed at once, because it holds the address of a vector that ends with
        // this turn of the loop and the next read would still call it.
        _PX3SetCallback(nullptr, 0);
        EXPECT_EQ(r.error, 14) << bits;
        EXPECT_FALSE(r.pixels.empty());
        // Exactly three calls: after the one that returns 0 there must be no further report. The
        // total is 32, the height of the image, although the interlaced file is read in several
        // passes.
        EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 32}, {1, 32}, {2, 32}})) << bits;
    }
}

// Inserts a chunk right after IHDR.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, const char *type, const std::vector<uint8_t> &data) {
    // A chunk is 12 bytes longer than its data: 4 for the length, 4 for the type and 4 for the
    // CRC.
    std::vector<uint8_t> chunk(12 + data.size());
    // The length counts the data alone, not the type or the CRC. For an sRGB chunk with its single
    // byte it is 1, in a chunk of 13 bytes.
    WriteBE32(chunk.data(), UINT32(data.size()));
    std::memcpy(chunk.data() + 4, type, 4);
    std::memcpy(chunk.data() + 8, data.data(), data.size());
    // The CRC covers the type and the data but not the length field, so it starts at offset 4 and
    // runs over 4 + size bytes. With a wrong CRC the reader could reject or skip the chunk, and
    // the test would no longer show what the chunk does.
    WriteBE32(chunk.data() + 8 + data.size(), UINT32(crc32(0, chunk.data() + 4, UINT32(4 + data.size()))));
    // 33 bytes is the signature plus the whole IHDR chunk. Being placed here, the new chunk comes
    // before PLTE and IDAT, where colour chunks such as sRGB have to be.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// Gamma correction only with flag 1, only with a screen gamma above 0, never
// for an sRGB file: out = 255 (in / 255) ^ (1 / (file gamma x screen gamma)).
TEST(PngRead, GammaRules) {
    std::vector<uint8_t> g25 = pxtest::ReadFileBytes(pxtest::PngSuite("g25n2c08.png"));
    pxtest::PngRead plain = pxtest::ReadPngBytes(g25, 24, 0);
    pxtest::PngRead corrected = pxtest::ReadPngBytes(g25, 24, 1);
    ASSERT_EQ(corrected.error, 0);
    // Read from the gAMA chunk itself, which stores the gamma times 100000: 250000 stands for 2.5.
    // That quotient is exact in a double, so the equality check below is sound.
    double fileGamma = 0;
    for (const auto &c : pxtest::ListPngChunks(g25))
        if (c.type == "gAMA") fileGamma = ReadBE32(c.data.data()) / 100000.0;
    ASSERT_EQ(fileGamma, 2.5);
    int worst = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
        // 2.9 is the screen gamma in force here and the value the end of the test puts back. The
        // exponent is 1 / (2.5 x 2.9), about 0.138, so a sample of 128 becomes about 232, while 0
        // and 255 stay as they are.
        double want = 255 * std::pow(plain.pixels[i] / 255.0, 1 / (fileGamma * 2.9));
        // Adding 0.5 before the cut to int rounds the distance to the nearest whole number, so the
        // limit of 1 below accepts any sample less than 1.5 away from the exact value.
        worst = std::max(worst, int(std::fabs(corrected.pixels[i] - want) + 0.5));
    }
    EXPECT_LE(worst, 1);
    // Shows that the correction changed the picture at all; without this, a file of samples that
    // hardly move could pass the limit above uncorrected.
    EXPECT_NE(plain.pixels, corrected.pixels);

    // The file still has its gAMA chunk, so this shows that sRGB wins over it.
    pxtest::PngRead srgb = pxtest::ReadPngBytes(WithChunk(g25, "sRGB", {0}), 24, 1);
    EXPECT_EQ(srgb.pixels, plain.pixels);
    // The screen gamma outlives the read, so each setting below replaces the one before, and the
    // last line restores 2.9 for the tests that follow.
    _PX3PNGSetScreenGamma(0);
    EXPECT_EQ(pxtest::ReadPngBytes(g25, 24, 1).pixels, plain.pixels);
    _PX3PNGSetScreenGamma(-1);
    EXPECT_EQ(pxtest::ReadPngBytes(g25, 24, 1).pixels, plain.pixels);
    _PX3PNGSetScreenGamma(2.9);
}

// Screen gammas libpng cannot hold in its fixed-point form are refused by
// libpng while the read is set up: error 15 from the whole-image and the line
// reader alike, before any image is allocated. NaN means no correction, as a
// gamma of 0 does.
TEST(PngRead, ScreenGammaOutOfLibpngRange) {
    std::vector<uint8_t> g25 = pxtest::ReadFileBytes(pxtest::PngSuite("g25n2c08.png"));
    pxtest::PngRead plain = pxtest::ReadPngBytes(g25, 24, 0);
    // The first two gammas lie far too high and far too low for libpng's fixed-point numbers,
    // which are 32-bit integers in steps of 1/100000: 1e15 overflows them and 1e-15 rounds to 0.
    // NaN has to be caught before it gets there and read as no correction.
    const struct {
        double gamma;
        int error;
    } cases[] = {{1e15, 15}, {1e-15, 15}, {std::nan(""), 0}};
    for (const auto &c : cases) {
        _PX3PNGSetScreenGamma(c.gamma);
        pxtest::PngRead whole = pxtest::ReadPngBytes(g25, 24, 1);
        EXPECT_EQ(whole.error, c.error) << c.gamma;
        if (c.error) EXPECT_TRUE(whole.pixels.empty()) << c.gamma;
        else EXPECT_EQ(whole.pixels, plain.pixels) << c.gamma;

        HPX3IO src = _PX3OpenMemorySource(g25.data(), UINT32(g25.size()));
        UINT32 w = 0, h = 0;
        // The same file and flag through the line reader, without a palette as for 24-bit rows.
        // Only the setup is tested; no line is read.
        void *lines = _PX3InitReadPNGLines(src, &w, &h, nullptr, 1);
        EXPECT_EQ(int(_PX3GetLastError()), c.error) << c.gamma;
        // Handle and error have to agree: a null handle exactly when there is an error, so the
        // destroy call below is made only for a reader that exists.
        EXPECT_EQ(lines == nullptr, c.error != 0) << c.gamma;
        if (lines) _PX3DestroyReadPNGLines(lines);
        _PX3CloseSource(src);
    }
    // Put back for the later tests, since the loop ends with NaN in force.
    _PX3PNGSetScreenGamma(2.9);
}

// Without bKGD, alpha is flattened over the thread's default background; the
// last background then reads zeros, and after a file with bKGD its colour.
TEST(PngRead, DefaultAndLastBackground) {
    // Red 200, green 10 and blue 30 differ from each other, so swapped channels in the flattening
    // would show.
    ASSERT_TRUE(_PX3PNGSetDefBackground(0x107, 200, 10, 30, 0));
    pxtest::PngRead rgb = pxtest::ReadPngFile(pxtest::PngSuite("basn6a08.png"), 24, 0);
    // The same picture with its alpha kept, which tells for each pixel what the flattened 24-bit
    // read must contain.
    pxtest::PngRead rgba = pxtest::ReadPngFile(pxtest::PngSuite("basn6a08.png"), 32, 0);
    // The default is cleared as soon as both reads are done, ahead of the checks, so that no later
    // read is flattened over this colour.
    _PX3PNGSetDefBackground(0, 0, 0, 0, 0);
    int transparent = 0;
    for (size_t i = 0; i < size_t(rgb.width) * rgb.height; ++i) {
        uint8_t a = rgba.pixels[4 * i + 3];
        // A fully transparent pixel must show the background alone and a fully opaque one its own
        // colour. Pixels with an alpha in between are blends and are not checked.
        if (a == 0) {
            ++transparent;
            EXPECT_EQ(rgb.pixels[3 * i], 200);
            EXPECT_EQ(rgb.pixels[3 * i + 1], 10);
            EXPECT_EQ(rgb.pixels[3 * i + 2], 30);
        } else if (a == 255) {
            EXPECT_EQ(std::memcmp(&rgb.pixels[3 * i], &rgba.pixels[4 * i], 3), 0);
        }
    }
    // Without a single transparent pixel the background checks in the loop would never have run.
    EXPECT_GT(transparent, 0);
    // The nines have to be overwritten: the file just read has no bKGD chunk, and the call must
    // then report zeros and not leave the values alone.
    UINT32 index = 9, r = 9, g = 9, b = 9, grey = 9;
    EXPECT_EQ(_PX3PNGGetLastBackground(&index, &r, &g, &b, &grey), 0u);
    EXPECT_EQ(r + g + b + grey + index, 0u);
    pxtest::ReadPngFile(pxtest::PngSuite("bgyn6a16.png"), 32, 0);
    _PX3PNGGetLastBackground(&index, &r, &g, &b, &grey);
    // The background comes back as the 16-bit samples of the file even though the picture was read
    // with 8 bits per channel: full red and green, no blue.
    EXPECT_EQ(r, 0xFFFFu);
    EXPECT_EQ(g, 0xFFFFu);
    EXPECT_EQ(b, 0u);
    // A DIB read records the background as well. For this grey file the level is the return value
    // of the call.
    pxtest::ReadPngFile(pxtest::PngSuite("bggn4a16.png"), 0, 2);
    EXPECT_EQ(_PX3PNGGetLastBackground(&index, &r, &g, &b, &grey), 0xAB84u);  // its bKGD chunk: AB 84
}

// One text entry in the form both helpers below produce, so the chunks of a file and the input
// text can be compared field by field. Compression is 1 for zTXt and 0 for tEXt.
struct TextChunk {
    std::string key, text;
    int compression;
};

// tEXt and zTXt chunks of a file, decoded here.
std::vector<TextChunk> TextChunks(const std::vector<uint8_t> &file) {
    std::vector<TextChunk> out;
    for (const auto &c : pxtest::ListPngChunks(file)) {
        // iTXt is not decoded here, so a file that has such chunks gives fewer entries than the
        // reader does.
        if (c.type != "tEXt" && c.type != "zTXt") continue;
        // The keyword ends at the first zero byte; what follows depends on the chunk type.
        auto nul = std::find(c.data.begin(), c.data.end(), 0);
        TextChunk t{std::string(c.data.begin(), nul), "", c.type == "zTXt"};
        if (!t.compression) {
            t.text.assign(nul + 1, c.data.end());
        } else {
            // In zTXt the closing zero is followed by one byte for the compression method, so the
            // zlib stream starts at nul + 2. The length goes in as the size of the buffer, 65536,
            // and comes out as the length of the text, so a text in the files used has to fit into
            // that.
            std::vector<uint8_t> text(1 << 16);
            uLongf n = text.size();
            const uint8_t *z = &*(nul + 2);
            uncompress(text.data(), &n, z, uLong(c.data.end() - (nul + 2)));
            t.text.assign(text.begin(), text.begin() + n);
        }
        out.push_back(t);
    }
    return out;
}

// Collects the input text left by the latest read. Each entry arrives as two blocks that the
// caller owns: the strings are copied up to their closing zero first, and the blocks are freed
// after that.
std::vector<TextChunk> InputText() {
    std::vector<TextChunk> out;
    for (UINT32 i = 0; i < _PX3GetPNGInputTextCount(); ++i) {
        HGLOBAL text = nullptr, key = nullptr;
        INT32 compression = -1;
        EXPECT_TRUE(_PX3GetPNGInputText(i, &text, &key, &compression));
        out.push_back({static_cast<const char *>(key), static_cast<const char *>(text), compression});
        GlobalFree(text);
        GlobalFree(key);
    }
    return out;
}

// Every read replaces the input text with the file's text chunks.
TEST(PngRead, CapturesTextChunks) {
    for (const char *f : {"ct1n0g04.png", "ctzn0g04.png", "cten0g04.png", "basn0g08.png"}) {
        std::vector<uint8_t> bytes = pxtest::ReadFileBytes(pxtest::PngSuite(f));
        // The pixels do not matter here; the read is made for the text it leaves behind, and it
        // has to come before InputText. The files run one after another, so text left over from
        // the file before would show up as extra entries.
        pxtest::ReadPngBytes(bytes, 8, 0);
        std::vector<TextChunk> want = TextChunks(bytes), got = InputText();
        // Only the counts are compared for this file, because TextChunks leaves its iTXt chunks
        // out.
        if (std::string(f) == "cten0g04.png") {  // iTXt entries come back as well
            EXPECT_GT(got.size(), want.size());
            continue;
        }
        ASSERT_EQ(got.size(), want.size()) << f;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, want[i].key);
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_EQ(got[i].compression, want[i].compression);
        }
    }
}

}  // namespace
