#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace vandril::menubar {

// The panel's "HTTP Port" row. It shows the service's port and keeps what
// the user types as a draft until Return; only a strict number in range is
// sent, anything else puts the service's port back.
class PortSection final : public QWidget {
    Q_OBJECT
public:
    // `submit` gets a typed port in range; it returns at once.
    explicit PortSection(std::function<void(int port)> submit, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PortSection)

    [[nodiscard]] QString draft() const;
    // The service's port, which replaces the draft.
    void showPort(qint64 port);

private:
    void submitDraft();

    std::function<void(int)> m_submit;
    qint64 m_port = 0;
    QLineEdit* m_field = nullptr;
};

} // namespace vandril::menubar
