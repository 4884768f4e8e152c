/*
 * Declares the starting P-array and S-boxes that each BlowfishKey copies before mixing in its key.
 */
#ifndef PX_CODECS_CRYPTO_BLOWFISH_TABLES_H
#define PX_CODECS_CRYPTO_BLOWFISH_TABLES_H

#include <cstdint>

extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[4][256];

#endif
