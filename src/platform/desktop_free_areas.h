#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace vandril::platform {

// The part of each screen that the desktop's panels leave free, as the
// desktop's shell says it. The toolkit learns this from the X server, but
// Wayland has no word for it: on Plasma's Wayland session a screen's
// available area is all of it, and a window fitted to that reaches under the
// panel, where the compositor pushes it up and its title bar off the screen.
// Plasma's shell answers for each screen by its name; where no shell does,
// nothing is known. Answers come in after the question, on the bus's turn.
class DesktopFreeAreas final : public QObject {
    Q_OBJECT
public:
    explicit DesktopFreeAreas(QDBusConnection bus, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DesktopFreeAreas)

    // Asks the shell about these screens (again: panels move).
    void ask(const QStringList& screenNames);
    // What the shell last said of the screen, if it said anything.
    [[nodiscard]] std::optional<QRect> freeArea(const QString& screenName) const;

Q_SIGNALS:
    // An answer about the screen came in, or the question failed.
    void answered(const QString& screenName);

private:
    QDBusConnection m_bus;
    QHash<QString, QRect> m_areas;
};

} // namespace vandril::platform
