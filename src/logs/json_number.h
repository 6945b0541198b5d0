#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

// JSON numbers as JavaScript reads and prints them: the text the log viewer
// shows for a number is the text a JavaScript log formatter would show.
namespace vandril::logs::detail {

struct Number {
    enum class Kind { integer, unsignedInteger, real, big };
    Kind kind = Kind::integer;
    qint64 integer = 0;
    quint64 unsignedInteger = 0;
    double real = 0;
    // Only for big: the literal, which is its exact value.
    std::string_view literal;
};

// A JSON number literal: an integer when it fits 64 bits, a double when it
// has a point or an exponent and fits the double range, else big.
[[nodiscard]] Number numberFromLiteral(std::string_view literal);

// Integers in plain decimal; non-integral and large numbers the way
// JavaScript prints them: the shortest digits that read back the same
// double, plain decimal between 1e-7 and 1e21, exponent form outside.
void appendNumber(std::string& out, const Number& number);

} // namespace vandril::logs::detail
