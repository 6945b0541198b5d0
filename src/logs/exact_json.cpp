#include "logs/exact_json.h"

#include <simdjson.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace vandril::logs::detail {

namespace {

namespace ondemand = simdjson::ondemand;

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

bool isJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The reader lets any run of non-structural bytes through as a number token
// and only checks it when asked for a machine number, which is what we avoid.
bool isJsonNumber(std::string_view token)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == token.size();
}

// A scalar's raw token runs on to the next token.
std::string_view withoutTrailingWhitespace(std::string_view token)
{
    while (!token.empty() && isJsonWhitespace(token.back()))
        token.remove_suffix(1);
    return token;
}

bool readValue(ondemand::value value, ExactJson& out, int depth);

bool readObject(ondemand::object object, ExactJson& out, int depth)
{
    if (depth > maxJsonDepth)
        return false;
    out.kind = ExactJson::Kind::object;
    for (auto field : object) {
        ExactJsonMember member;
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS)
            return false;
        member.key.assign(key);
        ondemand::value value;
        if (field.value().get(value) != simdjson::SUCCESS || !readValue(value, member.value, depth))
            return false;
        out.members.push_back(std::move(member));
    }
    return true;
}

bool readArray(ondemand::array array, ExactJson& out, int depth)
{
    if (depth > maxJsonDepth)
        return false;
    out.kind = ExactJson::Kind::array;
    for (auto element : array) {
        ondemand::value value;
        if (element.get(value) != simdjson::SUCCESS)
            return false;
        out.elements.emplace_back();
        if (!readValue(value, out.elements.back(), depth))
            return false;
    }
    return true;
}

// Shared by the document root and the values inside it, whose types differ.
// Literals are checked on their raw text too: at the root the reader takes
// "false0" for false and refuses "null " for null.
template <typename Value>
bool readScalar(Value& value, ondemand::json_type type, ExactJson& out)
{
    if (type == ondemand::json_type::string) {
        out.kind = ExactJson::Kind::string;
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS)
            return false;
        out.text.assign(text);
        return true;
    }
    const simdjson::simdjson_result<std::string_view> raw = value.raw_json_token();
    if (raw.error() != simdjson::SUCCESS)
        return false;
    const std::string_view token = withoutTrailingWhitespace(raw.value_unsafe());
    switch (type) {
    case ondemand::json_type::number:
        out.kind = ExactJson::Kind::number;
        if (!isJsonNumber(token))
            return false;
        out.text.assign(token);
        return true;
    case ondemand::json_type::boolean:
        out.kind = ExactJson::Kind::boolean;
        out.boolean = token == "true";
        return out.boolean || token == "false";
    case ondemand::json_type::null:
        out.kind = ExactJson::Kind::null;
        return token == "null";
    default:
        return false;
    }
}

bool readValue(ondemand::value value, ExactJson& out, int depth)
{
    ondemand::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS)
        return false;
    if (type == ondemand::json_type::object) {
        ondemand::object object;
        return value.get_object().get(object) == simdjson::SUCCESS && readObject(object, out, depth + 1);
    }
    if (type == ondemand::json_type::array) {
        ondemand::array array;
        return value.get_array().get(array) == simdjson::SUCCESS && readArray(array, out, depth + 1);
    }
    return readScalar(value, type, out);
}

bool readDocument(ondemand::document& document, const char* end, ExactJson& out)
{
    ondemand::json_type type;
    if (document.type().get(type) != simdjson::SUCCESS)
        return false;
    if (type == ondemand::json_type::object || type == ondemand::json_type::array) {
        bool read = false;
        if (type == ondemand::json_type::object) {
            ondemand::object object;
            read = document.get_object().get(object) == simdjson::SUCCESS && readObject(object, out, 1);
        } else {
            ondemand::array array;
            read = document.get_array().get(array) == simdjson::SUCCESS && readArray(array, out, 1);
        }
        // Nothing may follow the closing bracket.
        const char* trailing = nullptr;
        return read && document.current_location().get(trailing) == simdjson::OUT_OF_BOUNDS;
    }
    // A scalar's raw token runs on to the next token, so it reaches the end
    // of the text only when nothing follows it.
    std::string_view token;
    if (document.raw_json_token().get(token) != simdjson::SUCCESS || token.data() + token.size() != end)
        return false;
    return readScalar(document, type, out);
}

} // namespace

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

std::optional<ExactJson> parseExactJson(QByteArrayView bytes)
{
    // Kept between lines, as the parser's buffers are sized to the longest.
    thread_local ondemand::parser parser;
    thread_local std::vector<char> padded;
    const size_t length = size_t(bytes.size());
    padded.resize(length + simdjson::SIMDJSON_PADDING);
    std::memcpy(padded.data(), bytes.data(), length);
    std::memset(padded.data() + length, 0, simdjson::SIMDJSON_PADDING);
    mendLoneSurrogates(padded.data(), length);
    ondemand::document document;
    if (parser.iterate(padded.data(), length, padded.size()).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    ExactJson value;
    if (!readDocument(document, padded.data() + length, value))
        return std::nullopt;
    return value;
}

} // namespace vandril::logs::detail
