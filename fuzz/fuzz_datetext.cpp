// Arbitrary text through the date, identity-number and digit routines: no crash, and every result has
// the shape its routine promises.
#include "wmx_2007/wmx_2007.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool allDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A zero byte ends the text, as it would for any caller.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* text = input.c_str();

    const int valid = kfqdate(text);
    check(valid == 0 || valid == 1);
    if (valid == 1 && std::strlen(text) >= 8 && text[0] > ' ')
        check(allDigits(std::string(text, 8)));

    check(kfqdatetostr(text) != nullptr);

    if (const char* r = SFZ15TO18(text)) {
        const std::string id(r);
        check(id.size() == 18 && id.compare(0, 6, input, 0, 6) == 0 && id.compare(6, 2, "19") == 0);
        check(allDigits(id.substr(0, 17)) && (allDigits(id.substr(17)) || id[17] == 'X'));
    } else {
        check(*wmx_error() != '\0');
    }

    if (const char* r = addstring(text)) {
        check(allDigits(r));
    } else {
        check(*text == '\0');
    }
    return 0;
}
