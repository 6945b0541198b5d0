#include "logs/log_parser.h"

#include "logs/exact_json.h"
#include "logs/line_reader.h"
#include "logs/unicode_text.h"

#include <QStringBuilder>
#include <QTextBoundaryFinder>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace vandril::logs {

namespace {

using detail::ExactJson;

// ---------------------------------------------------------------------------
// Clock

qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Log times arrive in runs within the same second, so the last conversion is
// kept; the local-time lookup is what costs.
struct ClockCache {
    ClockCache() { ::tzset(); }
    qint64 seconds = 0;
    QString text;
    bool valid = false;
};

QString clockTextForSeconds(qint64 seconds)
{
    thread_local ClockCache cache;
    if (cache.valid && cache.seconds == seconds)
        return cache.text;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (static_cast<qint64>(time) != seconds || ::localtime_r(&time, &local) == nullptr)
        return {};
    const char16_t units[8] = {
        char16_t(u'0' + local.tm_hour / 10), char16_t(u'0' + local.tm_hour % 10), u':',
        char16_t(u'0' + local.tm_min / 10), char16_t(u'0' + local.tm_min % 10), u':',
        char16_t(u'0' + local.tm_sec / 10), char16_t(u'0' + local.tm_sec % 10),
    };
    cache.text = QString(reinterpret_cast<const QChar*>(units), 8);
    cache.seconds = seconds;
    cache.valid = true;
    return cache.text;
}

// ---------------------------------------------------------------------------
// ISO 8601 internet date-time with required fractional seconds

qint64 daysFromCivil(qint64 year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<qint64>(dayOfEra) - 719468;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

class IsoCursor {
public:
    explicit IsoCursor(QStringView text) : m_text(text) {}

    bool digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_pos >= m_text.size())
                return false;
            const char16_t c = m_text[m_pos].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
            ++m_pos;
        }
        return true;
    }

    bool literal(char16_t expected)
    {
        if (m_pos >= m_text.size() || m_text[m_pos].unicode() != expected)
            return false;
        ++m_pos;
        return true;
    }

    bool peek(char16_t expected) const { return m_pos < m_text.size() && m_text[m_pos].unicode() == expected; }
    bool atEnd() const { return m_pos == m_text.size(); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// Seconds since the epoch (floored) of e.g. 2024-05-01T12:34:56.789+02:00.
std::optional<qint64> parseIsoInstant(QStringView text)
{
    IsoCursor cursor(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!cursor.digits(4, year) || !cursor.literal(u'-') || !cursor.digits(2, month) || !cursor.literal(u'-')
        || !cursor.digits(2, day) || !cursor.literal(u'T') || !cursor.digits(2, hour) || !cursor.literal(u':')
        || !cursor.digits(2, minute) || !cursor.literal(u':') || !cursor.digits(2, second) || !cursor.literal(u'.'))
        return std::nullopt;
    int fractionDigit = 0;
    if (!cursor.digits(1, fractionDigit))
        return std::nullopt;
    while (cursor.digits(1, fractionDigit)) {
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int offsetSeconds = 0;
    if (!cursor.literal(u'Z')) {
        int sign = 0;
        if (cursor.literal(u'+'))
            sign = 1;
        else if (cursor.literal(u'-'))
            sign = -1;
        else
            return std::nullopt;
        int offsetHours = 0, offsetMinutes = 0;
        if (!cursor.digits(2, offsetHours) || !cursor.literal(u':') || !cursor.digits(2, offsetMinutes) || offsetHours > 23
            || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    }
    if (!cursor.atEnd())
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(month), unsigned(day));
    // The fraction never changes the floored second: offsets are whole minutes.
    return days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
}

// A "T" splits the time text only when it is a character of its own, not the
// base of a cluster with a following mark.
bool isStandaloneT(const QString& text, qsizetype index)
{
    const bool previousSimple = index == 0 || text.at(index - 1).unicode() < 0x80;
    const bool nextSimple = index + 1 >= text.size() || text.at(index + 1).unicode() < 0x80;
    if (previousSimple && nextSimple)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    if (!finder.isAtBoundary())
        return false;
    finder.setPosition(index + 1);
    return finder.isAtBoundary();
}

// ---------------------------------------------------------------------------
// Numbers

struct Number {
    enum class Kind { integer, unsignedInteger, real, big };
    Kind kind = Kind::integer;
    qint64 integer = 0;
    quint64 unsignedInteger = 0;
    double real = 0;
    // Only for big: the literal, which is its exact value.
    std::string_view literal;
};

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
            exponent = std::min<qint64>(exponent * 10 + (literal[pos] - '0'), qint64(1) << 40);
            ++pos;
        }
        if (negative)
            exponent = -exponent;
    }
    const qint64 magnitude = leading > 0 ? exponent + leading : exponent - zerosAfterPoint;
    return magnitude > 0;
}

Number numberFromLiteral(std::string_view literal)
{
    Number number;
    const char* first = literal.data();
    const char* last = first + literal.size();
    if (literal.find_first_of(".eE") == std::string_view::npos) {
        auto [end, error] = std::from_chars(first, last, number.integer);
        if (error == std::errc() && end == last)
            return number;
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
    if (literalIsHuge(literal)) {
        number.kind = Number::Kind::big;
        number.literal = literal;
    } else {
        number.real = literal.starts_with('-') ? -0.0 : 0.0;
    }
    return number;
}

// Non-integral and large numbers read the way JavaScript prints them: the
// shortest digits that read back the same double, plain decimal between 1e-7
// and 1e21, exponent form outside.
void appendDouble(std::string& out, double value)
{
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
    if (e > 2)
        digits.append(scientific.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(), exponent);
    const int k = int(digits.size());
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

template <typename Integer>
void appendInteger(std::string& out, Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));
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

constexpr double twoToThe63 = 9223372036854775808.0;

// Beyond the signed 64-bit range the nearest level is plain from the sign.
LogLevel levelFromJsonNumber(const Number& number)
{
    switch (number.kind) {
    case Number::Kind::integer:
        return levelFromNumber(number.integer);
    case Number::Kind::unsignedInteger:
        return LogLevel::fatal;
    case Number::Kind::real: {
        const double truncated = std::trunc(number.real);
        if (truncated >= twoToThe63)
            return LogLevel::fatal;
        if (truncated < -twoToThe63)
            return LogLevel::trace;
        return levelFromNumber(static_cast<qint64>(truncated));
    }
    case Number::Kind::big:
        return number.literal.starts_with('-') ? LogLevel::trace : LogLevel::fatal;
    }
    return LogLevel::unknown;
}

// Epoch milliseconds to the floored epoch second, when it has one.
std::optional<qint64> secondsFromEpochMilliseconds(const Number& number)
{
    switch (number.kind) {
    case Number::Kind::integer:
        return floorDivide(number.integer, 1000);
    case Number::Kind::unsignedInteger:
        return static_cast<qint64>(number.unsignedInteger / 1000);
    case Number::Kind::real: {
        const double seconds = std::floor(number.real / 1000.0);
        if (seconds >= -twoToThe63 && seconds < twoToThe63)
            return static_cast<qint64>(seconds);
        return std::nullopt;
    }
    case Number::Kind::big:
        return std::nullopt;
    }
    return std::nullopt;
}

// Optional sign, then decimal digits only, within the signed 64-bit range.
std::optional<qint64> parseDecimalInteger(std::string_view text)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos == text.size())
        return std::nullopt;
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? static_cast<qint64>(0 - value) : static_cast<qint64>(value);
}

// ---------------------------------------------------------------------------
// The two JSON trees behind one interface

enum class Kind { null, boolean, number, string, array, object };

struct SimdAccess {
    using Handle = simdjson::dom::element;

    static Kind kind(const Handle& value)
    {
        switch (value.type()) {
        case simdjson::dom::element_type::ARRAY:
            return Kind::array;
        case simdjson::dom::element_type::OBJECT:
            return Kind::object;
        case simdjson::dom::element_type::INT64:
        case simdjson::dom::element_type::UINT64:
        case simdjson::dom::element_type::DOUBLE:
            return Kind::number;
        case simdjson::dom::element_type::STRING:
            return Kind::string;
        case simdjson::dom::element_type::BOOL:
            return Kind::boolean;
        case simdjson::dom::element_type::NULL_VALUE:
            return Kind::null;
        }
        return Kind::null;
    }
    static bool boolean(const Handle& value) { return value.get_bool().value_unsafe(); }
    static std::string_view string(const Handle& value) { return value.get_string().value_unsafe(); }
    static Number number(const Handle& value)
    {
        Number number;
        switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            number.integer = value.get_int64().value_unsafe();
            break;
        case simdjson::dom::element_type::UINT64:
            number.kind = Number::Kind::unsignedInteger;
            number.unsignedInteger = value.get_uint64().value_unsafe();
            break;
        default:
            number.kind = Number::Kind::real;
            number.real = value.get_double().value_unsafe();
            break;
        }
        return number;
    }
    template <typename Visit>
    static void forEachMember(const Handle& value, Visit&& visit)
    {
        // Copied out first: the result wrapper is a temporary.
        const simdjson::dom::object object = value.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair member : object)
            visit(member.key, member.value);
    }
    template <typename Visit>
    static void forEachElement(const Handle& value, Visit&& visit)
    {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        for (const simdjson::dom::element element : array)
            visit(element);
    }
};

struct ExactAccess {
    using Handle = const ExactJson*;

    static Kind kind(Handle value)
    {
        switch (value->kind) {
        case ExactJson::Kind::null:
            return Kind::null;
        case ExactJson::Kind::boolean:
            return Kind::boolean;
        case ExactJson::Kind::number:
            return Kind::number;
        case ExactJson::Kind::string:
            return Kind::string;
        case ExactJson::Kind::array:
            return Kind::array;
        case ExactJson::Kind::object:
            return Kind::object;
        }
        return Kind::null;
    }
    static bool boolean(Handle value) { return value->boolean; }
    static std::string_view string(Handle value) { return value->text; }
    static Number number(Handle value) { return numberFromLiteral(value->text); }
    template <typename Visit>
    static void forEachMember(Handle value, Visit&& visit)
    {
        for (const auto& member : value->members)
            visit(std::string_view(member.key), &member.value);
    }
    template <typename Visit>
    static void forEachElement(Handle value, Visit&& visit)
    {
        for (const auto& element : value->elements)
            visit(&element);
    }
};

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

template <typename Access>
void appendCompactJson(std::string& out, const typename Access::Handle& value)
{
    switch (Access::kind(value)) {
    case Kind::null:
        out.append("null");
        return;
    case Kind::boolean:
        out.append(Access::boolean(value) ? "true" : "false");
        return;
    case Kind::number:
        appendNumber(out, Access::number(value));
        return;
    case Kind::string:
        appendJsonString(out, Access::string(value));
        return;
    case Kind::array: {
        out.push_back('[');
        bool first = true;
        Access::forEachElement(value, [&](const typename Access::Handle& element) {
            if (!first)
                out.push_back(',');
            first = false;
            appendCompactJson<Access>(out, element);
        });
        out.push_back(']');
        return;
    }
    case Kind::object: {
        out.push_back('{');
        bool first = true;
        Access::forEachMember(value, [&](std::string_view key, const typename Access::Handle& member) {
            if (!first)
                out.push_back(',');
            first = false;
            appendJsonString(out, key);
            out.push_back(':');
            appendCompactJson<Access>(out, member);
        });
        out.push_back('}');
        return;
    }
    }
}

template <typename Access>
void appendValueText(std::string& out, const typename Access::Handle& value)
{
    switch (Access::kind(value)) {
    case Kind::string:
        out.append(Access::string(value));
        return;
    case Kind::number:
        appendNumber(out, Access::number(value));
        return;
    default:
        appendCompactJson<Access>(out, value);
        return;
    }
}

// ---------------------------------------------------------------------------
// Record building

enum class Key { level, time, msg, err, otherKnown, extra };

Key classifyKey(std::string_view key)
{
    switch (key.size()) {
    case 1:
        return key == "v" ? Key::otherKnown : Key::extra;
    case 3:
        if (key == "msg")
            return Key::msg;
        if (key == "err")
            return Key::err;
        return key == "pid" || key == "req" || key == "res" ? Key::otherKnown : Key::extra;
    case 4:
        return key == "time" ? Key::time : Key::extra;
    case 5:
        if (key == "level")
            return Key::level;
        return key == "reqId" ? Key::otherKnown : Key::extra;
    case 8:
        return key == "hostname" ? Key::otherKnown : Key::extra;
    case 12:
        return key == "responseTime" ? Key::otherKnown : Key::extra;
    default:
        return Key::extra;
    }
}

LogLine plainLine(QByteArrayView bytes, quint64 id)
{
    QString text = decodeUtf8(bytes);
    QString lower = fullLowercase(text);
    return LogLine(id, QString(), LogLevel::unknown, text, text, std::move(lower));
}

// Whether the bytes can be a JSON object at all: anything else is a plain
// line without asking a parser.
bool mayBeObject(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{';
    }
    return false;
}

// The fast reader rejects lone surrogate escapes ("\\ud800"), which the
// server's writer emits for broken strings. Rewriting each to "\\uFFFD", the
// same length, makes it read them as the server's own reader does.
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

void mendLoneSurrogates(char* data, size_t length)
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
        at += end - at >= 2 ? 2 : 1;
    }
}

class LineReader {
public:
    LineReader() { m_padded.resize(4096 + simdjson::SIMDJSON_PADDING); }

    LogLine read(QByteArrayView bytes, quint64 id)
    {
        if (!mayBeObject(bytes))
            return plainLine(bytes, id);
        int simdError = 0;
        if (auto line = readSimd(bytes, id, simdError))
            return std::move(*line);
        if (simdError == 0)
            return plainLine(bytes, id);
        if (auto line = readExact(bytes, id))
            return std::move(*line);
        return plainLine(bytes, id);
    }

    // nullopt with simdError 0: valid JSON but not an object.
    std::optional<LogLine> readSimd(QByteArrayView bytes, quint64 id, int& simdError)
    {
        const size_t length = size_t(bytes.size());
        if (m_padded.size() < length + simdjson::SIMDJSON_PADDING)
            m_padded.resize(length + simdjson::SIMDJSON_PADDING);
        std::memcpy(m_padded.data(), bytes.data(), length);
        std::memset(m_padded.data() + length, 0, simdjson::SIMDJSON_PADDING);
        mendLoneSurrogates(m_padded.data(), length);
        simdjson::dom::element root;
        const auto error = m_parser.parse(m_padded.data(), length, false).get(root);
        simdError = int(error);
        if (error != simdjson::SUCCESS || root.type() != simdjson::dom::element_type::OBJECT)
            return std::nullopt;
        return build<SimdAccess>(root, QString::fromUtf8(bytes), id);
    }

    std::optional<LogLine> readExact(QByteArrayView bytes, quint64 id)
    {
        const std::optional<ExactJson> document = detail::parseExactJson(bytes);
        if (!document || document->kind != ExactJson::Kind::object)
            return std::nullopt;
        return build<ExactAccess>(&*document, QString::fromUtf8(bytes), id);
    }

private:
    template <typename Access>
    LogLine build(const typename Access::Handle& object, QString raw, quint64 id)
    {
        using Handle = typename Access::Handle;
        std::optional<Handle> level;
        std::optional<Handle> time;
        std::optional<Handle> msg;
        std::optional<Handle> err;
        // Kept between lines: most lines have a few extra fields, and the
        // allocation would otherwise be made and freed for each.
        thread_local std::vector<std::pair<std::string_view, Handle>> extras;
        extras.clear();

        // A repeated key counts with its last value, for known and extra
        // keys alike.
        Access::forEachMember(object, [&](std::string_view key, const Handle& value) {
            switch (classifyKey(key)) {
            case Key::level:
                level = value;
                break;
            case Key::time:
                time = value;
                break;
            case Key::msg:
                msg = value;
                break;
            case Key::err:
                err = value;
                break;
            case Key::otherKnown:
                break;
            case Key::extra:
                extras.emplace_back(key, value);
                break;
            }
        });

        LogLevel lineLevel = LogLevel::unknown;
        if (level) {
            const Kind kind = Access::kind(*level);
            if (kind == Kind::number) {
                lineLevel = levelFromJsonNumber(Access::number(*level));
            } else if (kind == Kind::string) {
                if (const auto parsed = parseDecimalInteger(Access::string(*level)))
                    lineLevel = levelFromNumber(*parsed);
            }
        }

        QString lineTime;
        if (time) {
            const Kind kind = Access::kind(*time);
            if (kind == Kind::string) {
                const std::string_view text = Access::string(*time);
                lineTime = displayTime(QString::fromUtf8(text.data(), qsizetype(text.size())));
            } else if (kind == Kind::number) {
                if (const auto seconds = secondsFromEpochMilliseconds(Access::number(*time)))
                    lineTime = clockTextForSeconds(*seconds);
            }
        }

        std::string& out = m_message;
        out.clear();
        bool hasParts = false;
        const auto startPart = [&] {
            if (hasParts)
                out.push_back(' ');
            hasParts = true;
        };
        if (msg && Access::kind(*msg) == Kind::string) {
            const std::string_view text = Access::string(*msg);
            if (!text.empty()) {
                startPart();
                out.append(text);
            }
        }
        if (err && Access::kind(*err) == Kind::object) {
            std::optional<Handle> message;
            std::optional<Handle> stack;
            Access::forEachMember(*err, [&](std::string_view key, const Handle& value) {
                if (key == "message")
                    message = value;
                else if (key == "stack")
                    stack = value;
            });
            if (message && Access::kind(*message) == Kind::string) {
                startPart();
                out.append("\xC2\xB7 ");
                out.append(Access::string(*message));
            }
            if (stack && Access::kind(*stack) == Kind::string) {
                startPart();
                out.push_back('\n');
                out.append(Access::string(*stack));
            }
        }
        if (!extras.empty()) {
            std::stable_sort(extras.begin(), extras.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            startPart();
            out.append("  ");
            bool first = true;
            for (size_t i = 0; i < extras.size(); ++i) {
                if (i + 1 < extras.size() && extras[i + 1].first == extras[i].first)
                    continue;
                if (!first)
                    out.push_back(' ');
                first = false;
                out.append(extras[i].first);
                out.push_back('=');
                appendValueText<Access>(out, extras[i].second);
            }
        }

        QString message = hasParts ? QString::fromUtf8(out.data(), qsizetype(out.size())) : raw;
        QString lower = fullLowercase(raw);
        return LogLine(id, std::move(lineTime), lineLevel, std::move(message), std::move(raw), std::move(lower));
    }

    simdjson::dom::parser m_parser;
    std::vector<char> m_padded;
    std::string m_message;
};

LineReader& lineReader()
{
    thread_local LineReader reader;
    return reader;
}

} // namespace

LogLine parseLine(QByteArrayView bytes, IdentifierSource& ids)
{
    return lineReader().read(bytes, ids.draw());
}

LogLevel levelFromNumber(qint64 number)
{
    if (number == 0)
        return LogLevel::unknown;
    if (number <= 15)
        return LogLevel::trace;
    if (number <= 25)
        return LogLevel::debug;
    if (number <= 35)
        return LogLevel::info;
    if (number <= 45)
        return LogLevel::warn;
    if (number <= 55)
        return LogLevel::error;
    return LogLevel::fatal;
}

QString displayTime(const QString& text)
{
    if (const auto seconds = parseIsoInstant(text)) {
        QString clock = clockTextForSeconds(*seconds);
        if (!clock.isEmpty())
            return clock;
    }
    // Only a text with a "T" is cut: a time without one (a word, a clock
    // time with a blank) is shown whole rather than chopped after eight
    // characters.
    qsizetype end = text.size();
    qsizetype start = 0;
    bool hasSeparator = false;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i) != u'T' || !isStandaloneT(text, i))
            continue;
        hasSeparator = true;
        if (i + 1 < end) {
            start = i + 1;
            break;
        }
        end = i;
    }
    if (!hasSeparator || end == start)
        return text;
    const QString piece = text.sliced(start, end - start);
    if (const auto length = graphemePrefixLength(piece, 8))
        return piece.first(*length);
    return text;
}

std::optional<QString> valueText(QByteArrayView json)
{
    const std::optional<ExactJson> value = detail::parseExactJson(json);
    if (!value)
        return std::nullopt;
    std::string out;
    appendValueText<ExactAccess>(out, &*value);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString displayText(const LogLine& line)
{
    const bool hasTime = !line.time().isEmpty();
    if (line.level() == LogLevel::unknown)
        return hasTime ? line.time() % QLatin1StringView("  ") % line.message() : line.message();
    QLatin1StringView label;
    switch (line.level()) {
    case LogLevel::trace:
        label = QLatin1StringView("TRACE");
        break;
    case LogLevel::debug:
        label = QLatin1StringView("DEBUG");
        break;
    case LogLevel::info:
        label = QLatin1StringView("INFO ");
        break;
    case LogLevel::warn:
        label = QLatin1StringView("WARN ");
        break;
    case LogLevel::error:
        label = QLatin1StringView("ERROR");
        break;
    case LogLevel::fatal:
    case LogLevel::unknown:
        label = QLatin1StringView("FATAL");
        break;
    }
    if (hasTime)
        return line.time() % QLatin1StringView("  ") % label % QLatin1StringView("  ") % line.message();
    return label % QLatin1StringView("  ") % line.message();
}

QString shownLineText(QString text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = std::max<qsizetype>(limit, 0);
    if (cut > 0 && QChar::isHighSurrogate(text.at(cut - 1).unicode()) && QChar::isLowSurrogate(text.at(cut).unicode()))
        --cut;
    const QStringView rest = QStringView(text).sliced(cut);
    // A pair is one character; a lone surrogate (shown as U+FFFD) is one too.
    qsizetype left = rest.size();
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i].isLowSurrogate() && rest[i - 1].isHighSurrogate()) {
            --left;
            ++i;
        }
    }
    text.truncate(cut);
    text += QStringView(u" \u2026 (");
    text += QString::number(left);
    text += left == 1 ? QStringView(u" more character)") : QStringView(u" more characters)");
    return text;
}

QString clockText(const QDateTime& instant)
{
    return clockTextForSeconds(floorDivide(instant.toMSecsSinceEpoch(), 1000));
}

bool isKnownKey(QByteArrayView key)
{
    return classifyKey(std::string_view(key.data(), size_t(key.size()))) != Key::extra;
}

namespace detail {

EngineVerdict readJsonLineWith(JsonEngine engine, QByteArrayView bytes, quint64 id)
{
    EngineVerdict verdict;
    if (engine == JsonEngine::simd)
        verdict.line = lineReader().readSimd(bytes, id, verdict.simdError);
    else
        verdict.line = lineReader().readExact(bytes, id);
    return verdict;
}

bool isFallbackError(int simdError)
{
    return simdError == simdjson::NUMBER_ERROR || simdError == simdjson::DEPTH_ERROR || simdError == simdjson::CAPACITY;
}

} // namespace detail

} // namespace vandril::logs
