#pragma once

#include <QByteArray>

namespace vandril::test {

// A frame around `body` as it is, valid or not: what a broken peer could send.
inline QByteArray frameOf(const QByteArray& body)
{
    const auto size = quint32(body.size());
    QByteArray bytes;
    bytes.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return bytes.append(body);
}

} // namespace vandril::test
