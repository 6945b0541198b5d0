#pragma once

// The two formats' readers behind readPropertyList(); they share the budget
// that bounds what one file may cost.

#include "platform/property_list.h"

#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace vandril::platform::detail {

// Property-list dates count seconds from 2001-01-01T00:00:00Z.
inline constexpr qint64 kPlistEpochOffsetSeconds = 978307200;

class PropertyListBudget {
public:
    explicit PropertyListBudget(const PropertyListLimits& limits) : m_limits(limits) {}

    // One more value at `depth` (the top value is at depth 1).
    [[nodiscard]] std::optional<Error> takeValue(int depth);
    // `bytes` more of strings, keys or data.
    [[nodiscard]] std::optional<Error> takeText(qint64 bytes);
    // A whole subtree read before, at once: `values` more values, the
    // deepest at `deepest`, and `textBytes` more text. Takes them only when
    // none of them would be refused one at a time, and says whether it did;
    // otherwise the caller reads the subtree again for the exact refusal.
    [[nodiscard]] bool takeAll(int deepest, qint64 values, qint64 textBytes);

    [[nodiscard]] qint64 values() const { return m_values; }
    [[nodiscard]] qint64 textBytes() const { return m_textBytes; }

private:
    PropertyListLimits m_limits;
    qint64 m_values = 0;
    qint64 m_textBytes = 0;
};

// Strings and keys are read by length, but a NUL in them would be cut short
// by every C string the values end up in (the process environment, argv).
[[nodiscard]] std::optional<Error> refuseNul(QStringView text);

[[nodiscard]] Result<QVariant> readBinaryPropertyList(QByteArrayView bytes, const PropertyListLimits& limits);
[[nodiscard]] Result<QVariant> readXmlPropertyList(const QByteArray& bytes, const PropertyListLimits& limits);

} // namespace vandril::platform::detail
