#pragma once
// The key buffer of the AES routines: the key text's GBK bytes in 16, 24 or 32 zero bytes, wiped when
// the buffer goes, so no copy of a key outlives the call that used it.
#include "sigpak/aes.h"

#include <array>
#include <cstddef>

namespace sigpak {

class KeyBuffer {
public:
    KeyBuffer(const QString& key, TKeyBit keyBit);
    ~KeyBuffer();
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;

    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }

private:
    std::array<unsigned char, 32> bytes_{};
    std::size_t size_;
};

} // namespace sigpak
