/*
 * Converts between UTF-8 and GBK through iconv, and checks and counts on raw bytes. A Converter
 * holds one iconv descriptor for one direction and is built fresh on each call, so no conversion
 * state passes between calls. fromUtf8 replaces what GBK cannot hold, while toUtf8 rejects any
 * invalid input.
 */
#include "gbk/gbk.h"

#include <cerrno>
#include <iconv.h>

namespace gbk {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Returns false on an invalid sequence unless `replace` is set, which writes '?' and skips it.
    bool run(std::string_view in, std::string& out, bool replace) {
        // When iconv_open failed, every run fails, so fromUtf8 returns an empty string and toUtf8
        // returns std::nullopt.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return false;
        out.clear();
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            // Output is appended before the error check because iconv has already converted part
            // of the input when it stops.
            out.append(buf, dst - buf);
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only means the 1024-byte buffer is full, so the loop resumes where iconv
                // stopped, with an empty buffer.
                if (errno == E2BIG)
                    continue;
                if (!replace)
                    return false;
                // Skip one whole UTF-8 character and mark it.
                out.push_back('?');
                // Steps over the lead byte and its continuation bytes without passing `left`; an
                // unconvertible three-byte character moves src by 3.
                size_t n = 1;
                while (n < left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
                    ++n;
                src += n;
                left -= n;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

} // namespace

std::string fromUtf8(std::string_view utf8) {
    Converter c("GBK", "UTF-8");
    std::string out;
    c.run(utf8, out, true);
    return out;
}

std::optional<std::string> toUtf8(std::string_view gbkBytes) {
    Converter c("UTF-8", "GBK");
    std::string out;
    if (!c.run(gbkBytes, out, false))
        return std::nullopt;
    return out;
}

bool isUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = bytes[i];
        // n is the number of continuation bytes the lead announces: 0xxxxxxx gives 0, 110xxxxx
        // gives 1, 1110xxxx gives 2 and 11110xxx gives 3; any other lead, including a stray
        // 10xxxxxx, gives 99.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        if (n == 99 || (n == 1 && c < 0xC2))
            return false;
        // Each announced byte must exist and have the form 10xxxxxx.
        for (size_t k = 1; k <= n; ++k)
            if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

std::string incrementDigits(std::string bytes, bool& overflowed) {
    // Normalises first: '0' and every other byte outside '1'..'9' become '0', so "A9" counts as
    // "09".
    for (char& b : bytes)
        if (b < '1' || b > '9')
            b = '0';
    int carry = 1;
    // Adds one from the last byte leftwards and stops once nothing carries, so "0129" becomes
    // "0130".
    for (auto it = bytes.rbegin(); it != bytes.rend() && carry; ++it) {
        const int v = *it - '0' + carry;
        *it = static_cast<char>('0' + v % 10);
        carry = v / 10;
    }
    // Carry remains only when every position was 9, so "99" gives "00" with overflowed set.
    overflowed = carry != 0;
    return bytes;
}

} // namespace gbk
