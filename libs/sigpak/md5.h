#pragma once
// MD5 (RFC 1321) for password digests. Operator rows store MD5Print(MD5String(password)): 32 lower-case
// hex digits of the digest of the password's GBK bytes, so digests already stored in operator tables
// keep matching.
#include <QString>
#include <array>

namespace sigpak {

using MD5Digest = std::array<unsigned char, 16>;

// Digest of the text's GBK bytes; a character GBK cannot hold counts as "?".
MD5Digest MD5String(const QString& text);

// The digest as 32 lower-case hexadecimal digits.
QString MD5Print(const MD5Digest& digest);

} // namespace sigpak
