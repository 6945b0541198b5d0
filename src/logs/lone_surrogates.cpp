#include "logs/lone_surrogates.h"

#include <cstring>

namespace vandril::logs {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int surrogateEscape(const char* at, const char* end)
{
    if (end - at < 6 || at[0] != '\\' || at[1] != 'u')
        return 0;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexValue(at[i]);
        if (digit < 0)
            return 0;
        unit = unit * 16 + digit;
    }
    return unit >= 0xD800 && unit <= 0xDFFF ? unit : 0;
}

} // namespace

void mendLoneSurrogates(char* data, std::size_t length)
{
    char* const end = data + length;
    char* at = data;
    while ((at = static_cast<char*>(std::memchr(at, '\\', size_t(end - at)))) != nullptr) {
        const int unit = surrogateEscape(at, end);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = surrogateEscape(at + 6, end);
            if (low >= 0xDC00) {
                at += 12;
                continue;
            }
        }
        if (unit != 0) {
            std::memcpy(at, "\\uFFFD", 6);
            at += 6;
            continue;
        }
        // Steps over the escaped character too, so the second backslash of a pair never starts an
        // escape.
        at += end - at >= 2 ? 2 : 1;
    }
}

} // namespace vandril::logs
