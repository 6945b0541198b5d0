#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QDBusMessage;

namespace vandril::platform {

// Where the desktop's StatusNotifierItem host last asked this process's tray
// icon to open. The host sends a screen position with every click
// (Activate(x, y), SecondaryActivate, ContextMenu), but Qt's icon reports
// only that it was clicked and knows no geometry of its own: the calls are
// read here as they arrive, just before Qt handles them.
class TrayActivationWatch final : public QObject {
    Q_OBJECT
public:
    explicit TrayActivationWatch(QObject* parent = nullptr);
    ~TrayActivationWatch() override;
    Q_DISABLE_COPY_MOVE(TrayActivationWatch)

    // In screen pixels, as the host sent it; none before the first call.
    [[nodiscard]] std::optional<QPoint> lastRequested() const { return m_lastRequested; }

    // Takes the call in as if it had come over the bus.
    void observe(const QDBusMessage& call);

private:
    std::optional<QPoint> m_lastRequested;
};

// The position a call to a StatusNotifierItem carries, when it is one of the
// clicks; none for anything else.
[[nodiscard]] std::optional<QPoint> requestedPosition(const QDBusMessage& call);

} // namespace vandril::platform
