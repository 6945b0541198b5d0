#pragma once

#include <QIcon>
#include <QWidget>

class QLabel;

namespace vandril::service {
struct ServiceState;
} // namespace vandril::service

namespace vandril::menubar {

class StatusDot;

// What the header says of the application itself.
struct HeaderFacts {
    QIcon appIcon;
    QString shortVersion;
    QString buildVersion;
    // The service manager in use, named in the version line's tooltip.
    QString serviceManagerName;
};

// The top of the panel: the application's mark, name and version, the
// service's state in words beside its dot, and the last error, a settings
// error and what the service manager does with our definition (masked,
// overridden), each cut to two lines with the whole text as a tooltip.
class PanelHeader final : public QWidget {
    Q_OBJECT
public:
    // `textWidth`: the width of the text column, which long errors wrap to.
    PanelHeader(const HeaderFacts& facts, int textWidth, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PanelHeader)

    void showState(const service::ServiceState& state);

private:
    int m_textWidth;
    StatusDot* m_statusDot = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_lastError = nullptr;
    QLabel* m_settingsError = nullptr;
    QLabel* m_definitionNote = nullptr;
};

} // namespace vandril::menubar
