/*
 * Runs a byte cipher whose state is a permutation of 256 cards plus five indices, and builds a
 * hash from the same step. SetKey shuffles the cards from a key and HashInit lays out a fixed
 * order; one of them has to run before bytes are processed. Single bytes, buffers and hashing all
 * go through RunBuffer. The previous plain and cipher bytes steer each step, so both sides must
 * process the same sequence from the same starting state.
 */
#include "codecs/crypto/stream_cipher.h"

#include "codecs/crypto/secure_wipe.h"

#include <new>

// Draws a card index in 0..limit from the key (Sapphire II's keyrand): a masked
// running sum, falling back to a modulo after eleven rejections so that the
// shuffle always ends.
uint8_t StreamCipher::KeyRand(unsigned limit, const uint8_t *key, uint8_t keyLength, uint8_t &rsum,
                              unsigned &keyPos) {
    // Builds the smallest all-ones mask that covers limit, which keeps rejections few: 100 gives
    // 127 and 200 gives 255.
    unsigned mask = 1;
    while (mask < limit) mask = 2 * mask + 1;
    unsigned retries = 0;
    unsigned u;
    do {
        rsum = static_cast<uint8_t>(cards_[rsum] + key[keyPos]);
        if (++keyPos >= keyLength) {
            keyPos = 0;
            // Adding the length at each wrap makes a key and the same key repeated twice lead to
            // different shuffles.
            rsum = static_cast<uint8_t>(rsum + keyLength);
        }
        u = mask & rsum;
        if (++retries > 11) u %= limit;
    } while (u > limit);
    return static_cast<uint8_t>(u);
}

void StreamCipher::SetKey(const uint8_t *key, unsigned length) {
    const uint8_t keyLength = static_cast<uint8_t>(length);
    for (int i = 0; i < 256; ++i) cards_[i] = static_cast<uint8_t>(i);
    unsigned keyPos = 0;
    uint8_t rsum = 0;
    // rsum and keyPos carry over from draw to draw, so each swap depends on the ones before it;
    // the order from 255 down to 1 is part of the format.
    for (unsigned i = 255; i >= 1; --i) {
        const uint8_t j = KeyRand(i, key, keyLength, rsum, keyPos);
        const uint8_t t = cards_[i];
        cards_[i] = cards_[j];
        cards_[j] = t;
    }
    // The starting indices come from the shuffled cards, so they depend on the key as well.
    rotor_ = cards_[1];
    ratchet_ = cards_[3];
    avalanche_ = cards_[5];
    lastPlain_ = cards_[7];
    lastCipher_ = cards_[rsum];
    SecureWipe(&rsum, sizeof rsum);
}

// One generator step a byte, then the byte XOR the key byte; the five indices
// are held in locals because every byte store may alias the state's members,
// which would make the compiler reload them after each store.
template <bool kDecrypt>
void StreamCipher::RunBuffer(uint8_t *data, size_t length) {
    uint8_t *__restrict cards = cards_;
    uint8_t rotor = rotor_, ratchet = ratchet_, avalanche = avalanche_;
    uint8_t lastPlain = lastPlain_, lastCipher = lastCipher_;
    for (size_t i = 0; i < length; ++i) {
        ratchet = static_cast<uint8_t>(ratchet + cards[rotor]);
        rotor = static_cast<uint8_t>(rotor + 1);
        // Rotates four cards: ratchet's goes to lastCipher, lastPlain's to ratchet, rotor's to
        // lastPlain, and the saved one to rotor. The indices may coincide, and then the order of
        // these assignments decides the result.
        const uint8_t t = cards[lastCipher];
        cards[lastCipher] = cards[ratchet];
        cards[ratchet] = cards[lastPlain];
        cards[lastPlain] = cards[rotor];
        cards[rotor] = t;
        avalanche = static_cast<uint8_t>(avalanche + cards[t]);
        const uint8_t key = static_cast<uint8_t>(
            cards[(cards[ratchet] + cards[rotor]) & 255] ^
            cards[cards[(cards[lastPlain] + cards[lastCipher] + cards[avalanche]) & 255]]);
        const uint8_t in = data[i];
        const uint8_t out = static_cast<uint8_t>(in ^ key);
        data[i] = out;
        // Both directions record the same plain and cipher byte, which keeps the deciphering state
        // in step with the enciphering one.
        lastPlain = kDecrypt ? out : in;
        lastCipher = kDecrypt ? in : out;
    }
    rotor_ = rotor, ratchet_ = ratchet, avalanche_ = avalanche;
    lastPlain_ = lastPlain, lastCipher_ = lastCipher;
}

uint8_t StreamCipher::Encrypt(uint8_t b) {
    RunBuffer<false>(&b, 1);
    return b;
}

uint8_t StreamCipher::Decrypt(uint8_t c) {
    RunBuffer<true>(&c, 1);
    return c;
}

void StreamCipher::EncryptBuffer(uint8_t *data, size_t length) { RunBuffer<false>(data, length); }

void StreamCipher::DecryptBuffer(uint8_t *data, size_t length) { RunBuffer<true>(data, length); }

void StreamCipher::HashInit() {
    for (int i = 0; i < 256; ++i) cards_[i] = static_cast<uint8_t>(255 - i);
    rotor_ = 1;
    ratchet_ = 3;
    avalanche_ = 5;
    lastPlain_ = 7;
    lastCipher_ = 11;
}

void StreamCipher::HashData(const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The enciphered byte is dropped; only the change it makes to the state counts.
    for (size_t i = 0; i < length; ++i) Encrypt(p[i]);
}

void StreamCipher::HashFinal(uint8_t *out, size_t n) {
    // Running 255 down to 0 through the state spreads the last input bytes before output is drawn.
    // Enciphering a zero then yields the bare key byte. Both loops change the state, so a new hash
    // needs HashInit again.
    for (int i = 255; i >= 0; --i) Encrypt(static_cast<uint8_t>(i));
    for (size_t i = 0; i < n; ++i) out[i] = Encrypt(0);
}

void StreamCipher::Wipe() { SecureWipe(this, sizeof *this); }

bool CipherStateHolder::Reset(const uint8_t *key, unsigned length) {
    // The old state goes first, so after a null key or a failed allocation the holder is empty.
    state_.reset();
    if (!key) return true;
    state_.reset(new (std::nothrow) StreamCipher);
    if (!state_) return false;
    state_->SetKey(key, length);
    return true;
}

void StreamHash(const void *data, size_t length, uint8_t *out, size_t n) {
    StreamCipher hash;
    hash.HashInit();
    hash.HashData(data, length);
    hash.HashFinal(out, n);
}
