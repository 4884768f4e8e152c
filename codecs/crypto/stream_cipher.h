// The byte stream cipher of the library's own formats (Sapphire II), with its
// keyless hash mode. Files written by one side are read by the other, so every
// step here is fixed to the bit.
#ifndef PX_CODECS_CRYPTO_STREAM_CIPHER_H
#define PX_CODECS_CRYPTO_STREAM_CIPHER_H

#include <cstddef>
#include <cstdint>
#include <memory>

class StreamCipher {
public:
    StreamCipher() { Wipe(); }
    ~StreamCipher() { Wipe(); }
    StreamCipher(const StreamCipher &) = delete;
    StreamCipher &operator=(const StreamCipher &) = delete;

    // A fresh state from a key of 1-255 bytes.
    void SetKey(const uint8_t *key, unsigned length);

    uint8_t Encrypt(uint8_t b);
    uint8_t Decrypt(uint8_t c);
    void EncryptBuffer(uint8_t *data, size_t length);
    void DecryptBuffer(uint8_t *data, size_t length);

    // Keyless hash: init, feed bytes, then take n output bytes.
    void HashInit();
    void HashData(const void *data, size_t length);
    void HashFinal(uint8_t *out, size_t n);

    void Wipe();

private:
    uint8_t KeyRand(unsigned limit, const uint8_t *key, uint8_t keyLength, uint8_t &rsum, unsigned &keyPos);
    template <bool kDecrypt>
    void RunBuffer(uint8_t *data, size_t length);

    uint8_t cards_[256];
    uint8_t rotor_, ratchet_, avalanche_, lastPlain_, lastCipher_;
};

// One keyed state on the heap, or none (no key: data passes unchanged).
class CipherStateHolder {
public:
    CipherStateHolder() = default;
    // False when a key was given and its state could not be allocated.
    bool Reset(const uint8_t *key, unsigned length);
    void Clear() { state_.reset(); }
    bool HasState() const { return state_ != nullptr; }
    void Encrypt(uint8_t *data, size_t length) {
        if (state_) state_->EncryptBuffer(data, length);
    }
    void Decrypt(uint8_t *data, size_t length) {
        if (state_) state_->DecryptBuffer(data, length);
    }

private:
    std::unique_ptr<StreamCipher> state_;  // its destructor wipes it
};

// The keyless hash of `length` bytes, `n` bytes long; the state is wiped.
void StreamHash(const void *data, size_t length, uint8_t *out, size_t n);

#endif
