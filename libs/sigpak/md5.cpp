/*
 * Computes MD5 over a text's GBK bytes with OpenSSL's one-shot digest and prints it as lower-case
 * hex.
 */
#include "sigpak/md5.h"

#include "gbk/gbk.h"

#include <openssl/evp.h>
#include <stdexcept>
#include <string>

namespace sigpak {

MD5Digest MD5String(const QString& text) {
    const std::string bytes = gbk::fromUtf8(text.toStdString());
    MD5Digest digest{};
    unsigned int size = 0;
    // The reported size must be 16, or the digest array would not be fully written.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 ||
        size != digest.size())
        throw std::runtime_error("MD5 is not available from OpenSSL");
    return digest;
}

QString MD5Print(const MD5Digest& digest) {
    // High nibble first, so byte 0xAB prints as ab.
    static const char hex[] = "0123456789abcdef";
    QString text;
    text.reserve(32);
    for (unsigned char b : digest) {
        text += QLatin1Char(hex[b >> 4]);
        text += QLatin1Char(hex[b & 15]);
    }
    return text;
}

} // namespace sigpak
