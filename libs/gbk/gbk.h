#pragma once
// Conversion between UTF-8 and code page 936 (GBK) bytes, for the routines whose results depend on
// those bytes: password digests stored in operator tables, digit counters, pinyin initials.
#include <optional>
#include <string>
#include <string_view>

namespace gbk {

// UTF-8 text to GBK bytes; characters GBK cannot hold become '?'.
std::string fromUtf8(std::string_view utf8);

// GBK bytes to UTF-8; std::nullopt when the bytes are not valid GBK.
std::optional<std::string> toUtf8(std::string_view gbkBytes);

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view bytes);

// The digit text plus one at the same width, on GBK bytes: every byte that is not '1'..'9' counts as
// '0' (a Chinese character as "00"). `overflowed` tells that the increment ran past the first digit;
// the result is then all zeros.
std::string incrementDigits(std::string bytes, bool& overflowed);

} // namespace gbk
