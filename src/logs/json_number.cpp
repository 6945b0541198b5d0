/*
 * Turns the text of a JSON number into a typed Number and prints it back in JavaScript's form. A
 * plain integer is tried as signed, then unsigned 64 bits, and a literal with a point or an
 * exponent as a double; one too large for these keeps its text. The literal must already be a
 * well-formed JSON number, as the digit loops do not check the grammar. A big Number only views
 * the caller's characters, so they must outlive it.
 */
#include "logs/json_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vandril::logs::detail {

namespace {

// Whether a literal that overflowed or underflowed the double range is large:
// the position of its first significant digit against the decimal point.
bool literalIsHuge(std::string_view literal)
{
    size_t pos = literal.starts_with('-') ? 1 : 0;
    qint64 leading = 0; // digits before the point, from the first significant one
    qint64 zerosAfterPoint = 0;
    bool significant = false;
    while (pos < literal.size() && literal[pos] >= '0' && literal[pos] <= '9') {
        significant |= literal[pos] != '0';
        if (significant)
            ++leading;
        ++pos;
    }
    if (pos < literal.size() && literal[pos] == '.') {
        ++pos;
        while (pos < literal.size() && literal[pos] >= '0' && literal[pos] <= '9') {
            // Only zeros ahead of the first significant digit shift the magnitude: 0.001 counts
            // two, 1.001 none.
            if (!significant && literal[pos] == '0')
                ++zerosAfterPoint;
            significant |= literal[pos] != '0';
            ++pos;
        }
    }
    if (!significant)
        return false;
    qint64 exponent = 0;
    if (pos < literal.size() && (literal[pos] == 'e' || literal[pos] == 'E')) {
        ++pos;
        const bool negative = pos < literal.size() && literal[pos] == '-';
        if (pos < literal.size() && (literal[pos] == '-' || literal[pos] == '+'))
            ++pos;
        while (pos < literal.size()) {
            // Capped at every step, so a very long exponent cannot overflow: ten times the cap
            // still fits 64 bits.
            exponent = std::min<qint64>(exponent * 10 + (literal[pos] - '0'), qint64(1) << 40);
            ++pos;
        }
        if (negative)
            exponent = -exponent;
    }
    // The power of ten n in 0.ddd times 10^n. Its sign is enough, because the caller asks only
    // about literals already outside the double range: 1e400 gives 401, 0.001e-400 gives -402.
    const qint64 magnitude = leading > 0 ? exponent + leading : exponent - zerosAfterPoint;
    return magnitude > 0;
}

template <typename Integer>
void appendInteger(std::string& out, Integer value)
{
    // The longest 64-bit integer takes 20 characters, sign included. to_chars writes no
    // terminator, so the length comes from its end pointer.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));
}

void appendDouble(std::string& out, double value)
{
    // Negative zero compares equal too, so it prints without its sign.
    if (value == 0) {
        out.push_back('0');
        return;
    }
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, size_t(result.ptr - buffer));
    const size_t e = scientific.find('e');
    std::string digits;
    digits.push_back(scientific[0]);
    // With a single digit there is no point and the e sits at index 1, as in 5e+00; otherwise the
    // fraction starts at index 2.
    if (e > 2)
        digits.append(scientific.substr(2, e - 2));
    int exponent = 0;
    // from_chars refuses a leading plus, so that is stepped over, while a minus is left for it to
    // read.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(), exponent);
    const int k = int(digits.size());
    // The decimal point belongs after the first n of the k digits. 1.2345e+02 has k = 5 and n = 3
    // and prints 123.45; 1.5e+20 has n = 21 and gains 19 zeros; 1e-06 has n = -5 and prints
    // 0.000001, while 1e-07 has n = -6 and prints 1e-7.
    const int n = exponent + 1;
    if (k <= n && n <= 21) {
        out.append(digits);
        out.append(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, size_t(n));
        out.push_back('.');
        out.append(digits, size_t(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(size_t(-n), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out.append(std::to_string(std::abs(n - 1)));
    }
}

} // namespace

Number numberFromLiteral(std::string_view literal)
{
    Number number;
    const char* first = literal.data();
    const char* last = first + literal.size();
    if (literal.find_first_of(".eE") == std::string_view::npos) {
        auto [end, error] = std::from_chars(first, last, number.integer);
        if (error == std::errc() && end == last)
            return number;
        // Reached from 9223372036854775808 upwards. A negative literal that overflowed has no
        // unsigned form and goes straight to big.
        if (!literal.starts_with('-')) {
            auto [uend, uerror] = std::from_chars(first, last, number.unsignedInteger);
            if (uerror == std::errc() && uend == last) {
                number.kind = Number::Kind::unsignedInteger;
                return number;
            }
        }
        number.kind = Number::Kind::big;
        number.literal = literal;
        return number;
    }
    number.kind = Number::Kind::real;
    auto [end, error] = std::from_chars(first, last, number.real);
    if (error == std::errc() && end == last)
        return number;
    // from_chars reports overflow and underflow with one and the same error, so the text has to
    // tell them apart: 1e400 is kept as big, 1e-400 becomes a zero.
    if (literalIsHuge(literal)) {
        number.kind = Number::Kind::big;
        number.literal = literal;
    } else {
        number.real = literal.starts_with('-') ? -0.0 : 0.0;
    }
    return number;
}

void appendNumber(std::string& out, const Number& number)
{
    switch (number.kind) {
    case Number::Kind::integer:
        appendInteger(out, number.integer);
        return;
    case Number::Kind::unsignedInteger:
        appendInteger(out, number.unsignedInteger);
        return;
    case Number::Kind::real:
        appendDouble(out, number.real);
        return;
    case Number::Kind::big:
        out.append(number.literal);
        return;
    }
}

} // namespace vandril::logs::detail
