#include "platform/process_runner.h"

#include <QStringDecoder>

#include <optional>

namespace vandril::platform {

namespace {

// The whole stream or nothing: a tool that prints a broken byte sequence
// must not leak replacement characters into texts that callers parse.
std::optional<QString> decodeWholeUtf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not pending input.
    // ConvertInitialBom: the text is exactly what the tool wrote.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString joinProcessOutput(const QByteArray& standardOutput, const QByteArray& standardError)
{
    QStringList parts;
    for (const QByteArray* stream : {&standardOutput, &standardError}) {
        const std::optional<QString> text = decodeWholeUtf8(*stream);
        if (text && !text->isEmpty())
            parts.append(*text);
    }
    return parts.join(u'\n');
}

} // namespace vandril::platform
