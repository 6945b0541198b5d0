#pragma once

#include "platform/preferences.h"

#include <QHash>

#include <functional>
#include <optional>

namespace vandril::webwindow {

// The window's view of the preferences: only the zoom of each server, as
// the tray process gave it; a change goes back to the tray process, which
// owns the file. Other keys read as unset and are never written.
class RelayedZoom final : public platform::Preferences {
public:
    using Relay = std::function<void(const QString& key, std::optional<double> zoom)>;

    explicit RelayedZoom(Relay relay) : m_relay(std::move(relay)) {}

    // What the tray process holds for `key`.
    void remember(const QString& key, std::optional<double> zoom);

    [[nodiscard]] QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    Relay m_relay;
    QHash<QString, std::optional<double>> m_zoom;
};

} // namespace vandril::webwindow
