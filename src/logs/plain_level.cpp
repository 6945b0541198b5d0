/*
 * Finds the level of a plain-text log line by looking only at its opening bytes. A priority prefix
 * is tried first and settles the answer. Otherwise one pass from left to right picks out runs of
 * ASCII letters, looks each whole word up in a fixed table and accepts it when its surroundings
 * mark it as a level. The first accepted word wins, so position decides and not severity. Nothing
 * is kept between calls.
 */
#include "logs/plain_level.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vandril::logs {

namespace {

struct LevelWord {
    std::string_view word; // lower case
    LogLevel level;
    bool standsAlone; // counts as a bare upper-case word, not only in a marker
};

// Words like ALERT or EMERG also occur in ordinary upper-case text, so they
// count only inside a marker.
constexpr std::array kLevelWords{
    LevelWord{"trace", LogLevel::trace, true},     LevelWord{"debug", LogLevel::debug, true},
    LevelWord{"dbg", LogLevel::debug, false},      LevelWord{"info", LogLevel::info, true},
    LevelWord{"information", LogLevel::info, false}, LevelWord{"notice", LogLevel::info, true},
    LevelWord{"warn", LogLevel::warn, true},       LevelWord{"warning", LogLevel::warn, true},
    LevelWord{"error", LogLevel::error, true},     LevelWord{"err", LogLevel::error, true},
    LevelWord{"fatal", LogLevel::fatal, true},     LevelWord{"critical", LogLevel::fatal, true},
    LevelWord{"crit", LogLevel::fatal, true},      LevelWord{"panic", LogLevel::fatal, true},
    LevelWord{"alert", LogLevel::fatal, false},    LevelWord{"emerg", LogLevel::fatal, false},
    LevelWord{"emergency", LogLevel::fatal, false},
};

// ASCII only, so the bytes of a multi-byte UTF-8 character are not letters and end a word,
// whatever the locale.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Only text is folded, so lowerWord must already be lower case; a capital in it could not match.
bool equalsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i])
            return false;
    }
    return true;
}

bool isUpperCase(std::string_view text)
{
    for (const char c : text) {
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

// Compares whole words, so "warn" does not claim "warning" and the order of the table does not
// matter. The result points into the constant table.
const LevelWord* levelWord(std::string_view text)
{
    for (const LevelWord& entry : kLevelWords) {
        if (equalsIgnoringCase(text, entry.word))
            return &entry;
    }
    return nullptr;
}

// "<N>" at the very start: the kernel's and the journal's priorities.
std::optional<LogLevel> priorityPrefix(std::string_view line)
{
    // The length test comes first, so the index reads stay inside the line. "<12>" fails at its
    // third byte and goes on to the word scan.
    if (line.size() < 3 || line[0] != '<' || line[1] < '0' || line[1] > '7' || line[2] != '>')
        return std::nullopt;
    switch (line[1]) {
    case '0':
    case '1':
    case '2':
        return LogLevel::fatal;
    case '3':
        return LogLevel::error;
    case '4':
        return LogLevel::warn;
    case '7':
        return LogLevel::debug;
    // Only '5' and '6' get here, since the check above lets through nothing but '0' to '7'.
    default:
        return LogLevel::info;
    }
}

// Whether the word at [start, …) is the value of a level=, lvl= or
// severity= field, possibly quoted.
bool isLevelFieldValue(std::string_view line, size_t start)
{
    size_t at = start;
    if (at > 0 && (line[at - 1] == '"' || line[at - 1] == '\''))
        --at;
    if (at == 0 || line[at - 1] != '=')
        return false;
    const size_t keyEnd = at - 1;
    size_t keyStart = keyEnd;
    // Takes the whole key, underscores and digits included: log_level=warn gives "log_level",
    // which is none of the three names.
    while (keyStart > 0 && isWordChar(line[keyStart - 1]))
        --keyStart;
    const std::string_view key = line.substr(keyStart, keyEnd - keyStart);
    return equalsIgnoringCase(key, "level") || equalsIgnoringCase(key, "lvl") || equalsIgnoringCase(key, "severity");
}

} // namespace

LogLevel plainTextLevel(QByteArrayView bytes)
{
    const std::string_view line(bytes.data(), size_t(std::min(bytes.size(), plainLevelWindow)));
    if (const std::optional<LogLevel> priority = priorityPrefix(line))
        return *priority;

    bool firstWord = true;
    size_t i = 0;
    while (i < line.size()) {
        // A word starts at a letter with no word character before it, so the "error" in "x_error"
        // is stepped over byte by byte.
        if (!isLetter(line[i]) || (i > 0 && isWordChar(line[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && isLetter(line[end]))
            ++end;
        // A word the window cuts short may be longer ("ERRORS"): not a level.
        const bool cutShort = end == line.size() && line.size() < size_t(bytes.size());
        const bool wholeWord = !cutShort && (end == line.size() || !isWordChar(line[end]));
        const std::string_view word = line.substr(i, end - i);
        // Cleared by the first word, known or not: in "Failed: error: x" the colon after "error"
        // no longer counts.
        const bool isFirst = std::exchange(firstWord, false);
        if (wholeWord) {
            if (const LevelWord* entry = levelWord(word)) {
                const bool bracketed = i > 0 && line[i - 1] == '[' && end < line.size() && line[end] == ']';
                // Only blanks may stand before the word: "  Error: x" passes, "(Error: x" does
                // not.
                const bool colonAfterFirst = isFirst && end < line.size() && line[end] == ':'
                    && line.find_first_not_of(" \t") == i;
                if (bracketed || colonAfterFirst || isLevelFieldValue(line, i)
                    || (entry->standsAlone && isUpperCase(word)))
                    return entry->level;
            }
        }
        i = end;
    }
    return LogLevel::unknown;
}

} // namespace vandril::logs
