// MoneyConvert on any 8-byte amount, checked against an independent reading of the text into fen.
#include "yuanscribe/yuanscribe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const char* why, double amount, const std::string& text) {
    std::fprintf(stderr, "%s: amount %.17g gave \"%s\"\n", why, amount, text.c_str());
    std::abort();
}

const char* const kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};

// Splits UTF-8 text into characters.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

int digitOf(const std::string& c) {
    for (int d = 0; d < 10; ++d)
        if (c == kDigits[d])
            return d;
    return -1;
}

// A group below 10^4: digits followed by 仟, 佰, 拾 or nothing; 零 only marks skipped places.
std::optional<std::uint64_t> groupValue(const std::vector<std::string>& cs) {
    std::uint64_t value = 0;
    int pending = -1;
    for (const std::string& c : cs) {
        const int d = digitOf(c);
        if (d > 0) {
            if (pending >= 0)
                return std::nullopt;
            pending = d;
        } else if (d == 0) {
            if (pending >= 0)
                return std::nullopt;
        } else {
            const std::uint64_t unit = c == "仟" ? 1000 : c == "佰" ? 100 : c == "拾" ? 10 : 0;
            if (unit == 0 || pending < 0)
                return std::nullopt;
            value += pending * unit;
            pending = -1;
        }
    }
    return pending >= 0 ? value + pending : value;
}

// Yuan text: the last 亿 splits off everything above, then the last 万.
std::optional<std::uint64_t> yuanValue(const std::vector<std::string>& cs) {
    for (const auto& [mark, unit] : {std::pair<const char*, std::uint64_t>{"亿", 100000000}, {"万", 10000}}) {
        for (size_t i = cs.size(); i-- > 0;) {
            if (cs[i] != mark)
                continue;
            const auto high = yuanValue({cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(i)});
            const auto low = yuanValue({cs.begin() + static_cast<std::ptrdiff_t>(i) + 1, cs.end()});
            if (!high || !low || *high == 0 || *low >= unit)
                return std::nullopt;
            return *high * unit + *low;
        }
    }
    return groupValue(cs);
}

// The text read back into fen (negative with 负); nothing when it is not well formed.
std::optional<long double> fenOf(const std::string& text) {
    std::vector<std::string> cs = characters(text);
    bool negative = false;
    if (!cs.empty() && cs.front() == "负") {
        negative = true;
        cs.erase(cs.begin());
    }
    if (cs.empty())
        return std::nullopt;
    const bool whole = cs.back() == "整";
    if (whole)
        cs.pop_back();
    std::uint64_t yuan = 0, jiao = 0, fen = 0;
    size_t i = 0;
    for (size_t k = 0; k < cs.size(); ++k)
        if (cs[k] == "元") {
            const auto v = yuanValue({cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(k)});
            if (!v)
                return std::nullopt;
            yuan = *v;
            i = k + 1;
            break;
        }
    if (i + 1 < cs.size() && cs[i + 1] == "角") {
        const int d = digitOf(cs[i]);
        if (d <= 0)
            return std::nullopt;
        jiao = static_cast<std::uint64_t>(d);
        i += 2;
    } else if (i < cs.size() && cs[i] == "零") {
        ++i;
    }
    if (i + 1 < cs.size() && cs[i + 1] == "分") {
        const int d = digitOf(cs[i]);
        if (d <= 0 || whole)
            return std::nullopt;
        fen = static_cast<std::uint64_t>(d);
        i += 2;
    }
    if (i != cs.size() || (!whole && fen == 0))
        return std::nullopt;
    const long double total = static_cast<long double>(yuan) * 100 + jiao * 10 + fen;
    return negative ? -total : total;
}

void check(double amount) {
    const std::string text = MoneyConvert(amount);
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e16) {
        if (!text.empty())
            fail("text for an amount out of range", amount, text);
        return;
    }
    if (text.find("零零") != std::string::npos)
        fail("two 零 in a row", amount, text);
    const std::optional<long double> fen = fenOf(text);
    if (!fen)
        fail("text does not read back", amount, text);
    if (*fen == 0 && text != "零元整")
        fail("zero written otherwise than 零元整", amount, text);
    // Rounding to the nearest fen moves the amount by at most half a fen, plus what the binary
    // representation of a decimal amount is off by.
    const long double exact = static_cast<long double>(amount) * 100;
    if (std::fabs(*fen - exact) > 0.5L + std::fabs(exact) * 1e-15L)
        fail("text is not the amount rounded to fen", amount, text);
    if (yuanscribe::moneyText(amount).toStdString() != text)
        fail("moneyText and MoneyConvert differ", amount, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // Raw 8-byte doubles reach NaN payloads, subnormals and huge values; a short decimal text reaches
    // ordinary amounts and the half-fen boundaries.
    if (size == sizeof(double)) {
        double amount;
        std::memcpy(&amount, data, sizeof amount);
        check(amount);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 40));
    check(std::strtod(text.c_str(), nullptr));
    return 0;
}
