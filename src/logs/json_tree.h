/*
 * Lets one set of templates print values from either JSON reader. SimdAccess and ExactAccess offer
 * the same static functions, and the templates pick what to do by kind() before they call the
 * getter that matches. Handles and the string views taken from them point into the reader's tree,
 * which therefore has to stay alive and unchanged while they are in use. Both sides hand numbers
 * over as a Number, so formatting is shared as well.
 */
#pragma once

#include "logs/exact_json.h"
#include "logs/json_number.h"

#include <simdjson.h>

#include <string>
#include <string_view>

// The two JSON readers' trees behind one interface, so that records are built
// and values written by one piece of code whichever reader accepted the line.
// An Access type names a tree's value handle and how to look into it.
namespace vandril::logs::detail {

// The kinds both trees can be mapped to. How a number is stored is left out here and shows only in
// the Number that number() returns.
enum class JsonKind { null, boolean, number, string, array, object };

// The getters unwrap simdjson's results with value_unsafe, which skips the error check. Call one
// only after kind() has returned the matching kind.
struct SimdAccess {
    using Handle = simdjson::dom::element;

    static JsonKind kind(const Handle& value)
    {
        switch (value.type()) {
        case simdjson::dom::element_type::ARRAY:
            return JsonKind::array;
        case simdjson::dom::element_type::OBJECT:
            return JsonKind::object;
        // Three simdjson types fold into one kind; number() looks at the type again to tell them
        // apart.
        case simdjson::dom::element_type::INT64:
        case simdjson::dom::element_type::UINT64:
        case simdjson::dom::element_type::DOUBLE:
            return JsonKind::number;
        case simdjson::dom::element_type::STRING:
            return JsonKind::string;
        case simdjson::dom::element_type::BOOL:
            return JsonKind::boolean;
        case simdjson::dom::element_type::NULL_VALUE:
            return JsonKind::null;
        }
        // Not reached for the types listed above; it gives every path a return value.
        return JsonKind::null;
    }
    static bool boolean(const Handle& value) { return value.get_bool().value_unsafe(); }
    static std::string_view string(const Handle& value) { return value.get_string().value_unsafe(); }
    static Number number(const Handle& value)
    {
        Number number;
        switch (value.type()) {
        // The kind needs no setting here, because a new Number starts out as integer.
        case simdjson::dom::element_type::INT64:
            number.integer = value.get_int64().value_unsafe();
            break;
        case simdjson::dom::element_type::UINT64:
            number.kind = Number::Kind::unsignedInteger;
            number.unsignedInteger = value.get_uint64().value_unsafe();
            break;
        // Stands for DOUBLE, the one number type left once kind() has said number.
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
        // The tree is walked in document order and repeated keys are visited each time, as
        // ExactAccess does, so output does not depend on the reader.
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

// The handle is a plain pointer into the ExactJson tree and must not be null. The getters read
// their field without looking at the kind, so a mismatch yields that field's default rather than
// an error.
struct ExactAccess {
    using Handle = const ExactJson*;

    static JsonKind kind(Handle value)
    {
        switch (value->kind) {
        case ExactJson::Kind::null:
            return JsonKind::null;
        case ExactJson::Kind::boolean:
            return JsonKind::boolean;
        case ExactJson::Kind::number:
            return JsonKind::number;
        case ExactJson::Kind::string:
            return JsonKind::string;
        case ExactJson::Kind::array:
            return JsonKind::array;
        case ExactJson::Kind::object:
            return JsonKind::object;
        }
        return JsonKind::null;
    }
    static bool boolean(Handle value) { return value->boolean; }
    static std::string_view string(Handle value) { return value->text; }
    // The literal is parsed anew on each call. A big result views value->text, so it is valid only
    // as long as that node.
    static Number number(Handle value) { return numberFromLiteral(value->text); }
    template <typename Visit>
    static void forEachMember(Handle value, Visit&& visit)
    {
        // The key goes out as a view and the value as a pointer, the same shapes SimdAccess's
        // visitors get, so one lambda serves both.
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

// `text` as a JSON string literal: quotes, backslashes and control
// characters escaped, everything else as it is.
void appendJsonString(std::string& out, std::string_view text);

// A value as compact JSON: no blanks, members in document order.
template <typename Access>
void appendCompactJson(std::string& out, const typename Access::Handle& value)
{
    // Recurses once per level of nesting and appends to the same string throughout, so what out
    // already holds stays in front. {"a": [1, 2.0]} comes out as {"a":[1,2]}: the blanks go, and
    // 2.0 prints as JavaScript prints it.
    switch (Access::kind(value)) {
    case JsonKind::null:
        out.append("null");
        return;
    case JsonKind::boolean:
        out.append(Access::boolean(value) ? "true" : "false");
        return;
    case JsonKind::number:
        appendNumber(out, Access::number(value));
        return;
    case JsonKind::string:
        appendJsonString(out, Access::string(value));
        return;
    case JsonKind::array: {
        out.push_back('[');
        // Separators are written before each element but the first, so an empty array gives [] and
        // there is no trailing comma.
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
    case JsonKind::object: {
        out.push_back('{');
        bool first = true;
        Access::forEachMember(value, [&](std::string_view key, const typename Access::Handle& member) {
            if (!first)
                out.push_back(',');
            first = false;
            // Keys arrive decoded from both readers and need escaping again, just like string
            // values.
            appendJsonString(out, key);
            out.push_back(':');
            appendCompactJson<Access>(out, member);
        });
        out.push_back('}');
        return;
    }
    }
}

// A field's value as the viewer shows it: strings without quotes, numbers
// as JavaScript prints them, anything else as compact JSON.
template <typename Access>
void appendValueText(std::string& out, const typename Access::Handle& value)
{
    // Only the outermost string loses its quotes: "a" shows as a, while ["a"] stays ["a"]. Its
    // text is appended unescaped, so a line feed inside it reaches out as a real one.
    switch (Access::kind(value)) {
    case JsonKind::string:
        out.append(Access::string(value));
        return;
    case JsonKind::number:
        appendNumber(out, Access::number(value));
        return;
    // Null and booleans also come here, and print as the bare words null, true and false.
    default:
        appendCompactJson<Access>(out, value);
        return;
    }
}

} // namespace vandril::logs::detail
