#include "logs/log_parser.h"

#include "logs/json_tree.h"
#include "logs/log_display.h"
#include "logs/log_time.h"
#include "logs/lone_surrogates.h"
#include "logs/plain_level.h"
#include "logs/record_fields.h"
#include "logs/unicode_text.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandril::logs {

namespace {

using detail::classifyKey;
using detail::ExactAccess;
using detail::ExactJson;
using detail::JsonKind;
using detail::Key;
using detail::Number;
using detail::recordLevel;
using detail::recordTime;
using detail::secondsFromEpochMilliseconds;
using detail::SimdAccess;

template <typename Access>
using Extras = std::vector<std::pair<std::string_view, typename Access::Handle>>;

// Stable by key. std::stable_sort takes a scratch buffer from the heap on
// every call; a record's few extra fields sort in place instead.
template <typename Access>
void sortByKey(Extras<Access>& extras)
{
    constexpr size_t inPlaceLimit = 32;
    if (extras.size() > inPlaceLimit) {
        std::stable_sort(extras.begin(), extras.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return;
    }
    for (size_t i = 1; i < extras.size(); ++i) {
        auto field = std::move(extras[i]);
        size_t j = i;
        for (; j > 0 && field.first < extras[j - 1].first; --j)
            extras[j] = std::move(extras[j - 1]);
        extras[j] = std::move(field);
    }
}

// The message, the error's "· message" and stack, then the extra fields as
// "  key=value" pairs sorted by key, joined by blanks. False when the record
// has none of them, and the raw line stands in.
template <typename Access>
bool appendMessage(std::string& out, const std::optional<typename Access::Handle>& msg,
                   const std::optional<typename Access::Handle>& err, Extras<Access>& extras)
{
    using Handle = typename Access::Handle;
    bool hasParts = false;
    const auto startPart = [&] {
        if (hasParts)
            out.push_back(' ');
        hasParts = true;
    };
    if (msg && Access::kind(*msg) == JsonKind::string) {
        const std::string_view text = Access::string(*msg);
        if (!text.empty()) {
            startPart();
            out.append(text);
        }
    }
    if (err && Access::kind(*err) == JsonKind::object) {
        std::optional<Handle> message;
        std::optional<Handle> stack;
        Access::forEachMember(*err, [&](std::string_view key, const Handle& value) {
            if (key == "message")
                message = value;
            else if (key == "stack")
                stack = value;
        });
        if (message && Access::kind(*message) == JsonKind::string) {
            startPart();
            out.append("\xC2\xB7 ");
            out.append(Access::string(*message));
        }
        if (stack && Access::kind(*stack) == JsonKind::string) {
            startPart();
            out.push_back('\n');
            out.append(Access::string(*stack));
        }
    }
    if (!extras.empty()) {
        sortByKey<Access>(extras);
        startPart();
        out.append("  ");
        bool first = true;
        for (size_t i = 0; i < extras.size(); ++i) {
            // Of a repeated key only the last value shows.
            if (i + 1 < extras.size() && extras[i + 1].first == extras[i].first)
                continue;
            if (!first)
                out.push_back(' ');
            first = false;
            out.append(extras[i].first);
            out.push_back('=');
            detail::appendValueText<Access>(out, extras[i].second);
        }
    }
    return hasParts;
}

// The first bytes of `bytes`, at most `limit`, without the start of a
// character the limit cuts.
QByteArrayView utf8Prefix(QByteArrayView bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return bytes;
    qsizetype end = std::max<qsizetype>(limit, 0);
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80; ++back)
        --end;
    return bytes.first(end);
}

// What a record keeps of a text: at most `keep` bytes of it. `cut` is set
// when that is not all of it.
QString keptText(QByteArrayView utf8, qsizetype keep, bool& cut)
{
    const QByteArrayView kept = utf8Prefix(utf8, keep);
    cut = cut || kept.size() < utf8.size();
    return QString::fromUtf8(kept);
}

LogLine plainLine(QByteArrayView bytes, quint64 id, qsizetype keep, bool marked)
{
    const QByteArrayView kept = utf8Prefix(bytes, keep);
    QString text = decodeUtf8(kept);
    QString lower = fullLowercase(text);
    if (!marked && kept.size() == bytes.size())
        return LogLine(id, QString(), plainTextLevel(bytes), text, text, std::move(lower), LineKind::plain);
    return LogLine(id, QString(), plainTextLevel(bytes), text + truncatedMarker(), text, std::move(lower),
                   LineKind::plain);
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

// What a record shows, before it becomes a line: the message, when the
// record has one, waits in the reader's UTF-8 buffer; the time is left as
// the document holds it, for the caller to render as text or as bytes.
template <typename Access>
struct RecordParts {
    LogLevel level = LogLevel::unknown;
    std::optional<typename Access::Handle> time;
    bool hasMessage = false;
};

// The time column in UTF-8. A clock time from epoch milliseconds, the usual
// case, is written without a QString; `spill` holds any other.
QByteArrayView timeBytes(const std::optional<SimdAccess::Handle>& time, std::array<char, 8>& clock, QByteArray& spill)
{
    if (!time)
        return {};
    if (SimdAccess::kind(*time) == JsonKind::number) {
        const auto seconds = secondsFromEpochMilliseconds(SimdAccess::number(*time));
        const auto chars = seconds ? detail::clockCharsForSeconds(*seconds) : std::nullopt;
        if (!chars)
            return {};
        clock = *chars;
        return QByteArrayView(clock.data(), qsizetype(clock.size()));
    }
    spill = recordTime<SimdAccess>(time).toUtf8();
    return spill;
}

// QByteArray::append goes through insert(), which costs more than the copy
// for the short pieces of a line.
void appendBytes(QByteArray& out, QByteArrayView bytes)
{
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    std::memcpy(out.data() + start, bytes.data(), size_t(bytes.size()));
}

bool isValidUtf8(QByteArrayView bytes)
{
    return simdjson::validate_utf8(bytes.data(), size_t(bytes.size()));
}

class LineReader {
public:
    LineReader() { m_padded.resize(initialPadded()); }

    // `marked`: the message ends in the marker, whether or not `keep` cuts it.
    LogLine read(QByteArrayView bytes, quint64 id, qsizetype keep, bool marked)
    {
        const ReleaseAfter release(*this, bytes.size());
        if (!mayBeObject(bytes))
            return plainLine(bytes, id, keep, marked);
        int simdError = 0;
        if (auto line = readSimd(bytes, id, simdError, keep, marked))
            return std::move(*line);
        if (simdError == 0)
            return plainLine(bytes, id, keep, marked);
        if (auto line = readExact(bytes, id, keep, marked))
            return std::move(*line);
        return plainLine(bytes, id, keep, marked);
    }

    // nullopt with simdError 0: valid JSON but not an object.
    std::optional<LogLine> readSimd(QByteArrayView bytes, quint64 id, int& simdError,
                                    qsizetype keep = std::numeric_limits<qsizetype>::max(), bool marked = false)
    {
        simdjson::dom::element root;
        if (!parseSimd(bytes, root, simdError))
            return std::nullopt;
        return build<SimdAccess>(root, bytes, id, keep, marked);
    }

    std::optional<LogLine> readExact(QByteArrayView bytes, quint64 id,
                                     qsizetype keep = std::numeric_limits<qsizetype>::max(), bool marked = false)
    {
        const std::optional<ExactJson> document = detail::parseExactJson(bytes);
        if (!document || document->kind != ExactJson::Kind::object)
            return std::nullopt;
        return build<ExactAccess>(&*document, bytes, id, keep, marked);
    }

    // The display text in UTF-8 straight from the bytes, for the lines that
    // need no detour through text: valid UTF-8, read by the fast reader or
    // plain. nullopt, with nothing appended, for any other line.
    std::optional<DisplayedLine> appendDisplayText(QByteArrayView bytes, QByteArray& out)
    {
        const ReleaseAfter release(*this, bytes.size());
        if (!mayBeObject(bytes)) {
            if (!isValidUtf8(bytes))
                return std::nullopt;
            appendBytes(out, bytes);
            return DisplayedLine{plainTextLevel(bytes), LineKind::plain};
        }
        // The fast reader takes only valid UTF-8, and it mends lone surrogate
        // escapes, so what it accepts and gives back is valid UTF-8 too.
        simdjson::dom::element root;
        int simdError = 0;
        if (!parseSimd(bytes, root, simdError)) {
            if (simdError != 0)
                return std::nullopt;
            appendBytes(out, bytes);
            return DisplayedLine{plainTextLevel(bytes), LineKind::plain};
        }
        const RecordParts<SimdAccess> parts = collect<SimdAccess>(root);
        std::array<char, 8> clock;
        QByteArray spill;
        const QByteArrayView time = timeBytes(parts.time, clock, spill);
        const QLatin1StringView label = detail::shownLabel(parts.level, LineKind::structured);
        const QByteArrayView message = parts.hasMessage ? QByteArrayView(m_message.data(), qsizetype(m_message.size())) : bytes;
        // Sized once: growing the array piece by piece costs more than the
        // copies on lines this short.
        const qsizetype start = out.size();
        qsizetype length = message.size();
        if (!time.isEmpty())
            length += time.size() + 2;
        if (!label.isEmpty())
            length += label.size() + 2;
        out.resize(start + length);
        char* at = out.data() + start;
        const auto put = [&at](const char* data, qsizetype size) {
            std::memcpy(at, data, size_t(size));
            at += size;
        };
        if (!time.isEmpty()) {
            put(time.data(), time.size());
            put("  ", 2);
        }
        if (!label.isEmpty()) {
            put(label.data(), label.size());
            put("  ", 2);
        }
        put(message.data(), message.size());
        return DisplayedLine{parts.level, LineKind::structured};
    }

private:
    // Buffers a long line grew are not kept for the short ones that follow:
    // the parser's alone would hold over ten times the longest line read.
    static constexpr qsizetype keptBufferBytes = 256 * 1024;

    class ReleaseAfter {
    public:
        ReleaseAfter(LineReader& reader, qsizetype length)
            : m_reader(reader)
            , m_length(length)
        {
        }
        ~ReleaseAfter()
        {
            if (m_length > keptBufferBytes)
                m_reader.releaseBuffers();
        }
        Q_DISABLE_COPY_MOVE(ReleaseAfter)

    private:
        LineReader& m_reader;
        qsizetype m_length;
    };

    void releaseBuffers()
    {
        m_parser = simdjson::dom::parser();
        std::vector<char>(initialPadded()).swap(m_padded);
        std::string().swap(m_message);
    }

    static size_t initialPadded() { return 4096 + simdjson::SIMDJSON_PADDING; }

    // False when the bytes are not a JSON object; simdError is then the fast
    // reader's error, 0 for valid JSON of another kind.
    bool parseSimd(QByteArrayView bytes, simdjson::dom::element& root, int& simdError)
    {
        const size_t length = size_t(bytes.size());
        if (m_padded.size() < length + simdjson::SIMDJSON_PADDING)
            m_padded.resize(length + simdjson::SIMDJSON_PADDING);
        std::memcpy(m_padded.data(), bytes.data(), length);
        std::memset(m_padded.data() + length, 0, simdjson::SIMDJSON_PADDING);
        mendLoneSurrogates(m_padded.data(), length);
        const auto error = m_parser.parse(m_padded.data(), length, false).get(root);
        simdError = int(error);
        return error == simdjson::SUCCESS && root.type() == simdjson::dom::element_type::OBJECT;
    }

    // Level, time and whether there is a message, which is left in m_message.
    template <typename Access>
    RecordParts<Access> collect(const typename Access::Handle& object)
    {
        using Handle = typename Access::Handle;
        // Kept between lines: most lines have a few extra fields, and the
        // allocation would otherwise be made and freed for each.
        thread_local Extras<Access> extras;
        extras.clear();
        std::optional<Handle> level;
        std::optional<Handle> time;
        std::optional<Handle> msg;
        std::optional<Handle> err;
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

        RecordParts<Access> parts;
        parts.level = recordLevel<Access>(level);
        parts.time = time;
        m_message.clear();
        parts.hasMessage = appendMessage<Access>(m_message, msg, err, extras);
        if (extras.capacity() > 1024)
            Extras<Access>().swap(extras);
        return parts;
    }

    template <typename Access>
    LogLine build(const typename Access::Handle& object, QByteArrayView bytes, quint64 id, qsizetype keep, bool marked)
    {
        const RecordParts<Access> parts = collect<Access>(object);
        QString time = recordTime<Access>(parts.time);
        if (time.size() > keep)
            time = keptText(time.toUtf8(), keep, marked);
        bool rawCut = false;
        QString raw = keptText(bytes, keep, rawCut);
        // The search alone sees a cut raw text; a message shown whole needs
        // no marker.
        QString message = parts.hasMessage
            ? keptText(QByteArrayView(m_message.data(), qsizetype(m_message.size())), keep, marked)
            : raw;
        if (marked || (!parts.hasMessage && rawCut))
            message += truncatedMarker();
        QString lower = fullLowercase(raw);
        return LogLine(id, std::move(time), parts.level, std::move(message), std::move(raw), std::move(lower));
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

QString truncatedMarker()
{
    return QCoreApplication::translate("LogText", " \u2026 (truncated)");
}

LogLine parseLine(QByteArrayView bytes, IdentifierSource& ids, bool truncated, qsizetype keep)
{
    if (!truncated)
        return lineReader().read(bytes, ids.draw(), keep, false);
    // The cut may fall inside a character; its first bytes would only show
    // as a replacement character before the marker.
    qsizetype end = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back)
            end = bytes.size() - back;
        break;
    }
    return lineReader().read(bytes.first(end), ids.draw(), keep, true);
}

std::optional<DisplayedLine> appendDisplayText(QByteArrayView bytes, QByteArray& out)
{
    return lineReader().appendDisplayText(bytes, out);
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
