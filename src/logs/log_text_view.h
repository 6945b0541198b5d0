#pragma once

#include "logs/log_line.h"
#include "logs/log_text_coordinator.h"
#include "platform/clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace vandril::logs {

// The read-only, selectable log text in the middle of the log window. The
// window hands it a new description on every change of its inputs; the
// coordinator then appends only the new lines where it can, redraws where it
// must, and leaves the text alone while the user has something selected.
class LogTextView final : public QWidget {
    Q_OBJECT

public:
    using FollowingBinding = logs::FollowingBinding;
    using Coordinator = LogTextCoordinator;

    struct Description {
        // Oldest first: the tailer's filtered lines.
        QList<LogLine> lines;
        QString filterSignature;
        // How many lines may pile up while the user reads further up.
        int maxDisplayLines = 10000;
        // The window increments it to ask for a jump to the newest line.
        qint64 jumpRequest = 0;
    };

    // `clock` tells the user's recent scrolling from old; it must outlive the
    // view.
    LogTextView(const Description& description, FollowingBinding isFollowing, const platform::Clock* clock,
                QWidget* parent = nullptr);
    ~LogTextView() override;

    void setDescription(const Description& description);

    [[nodiscard]] QPlainTextEdit* textView() const { return m_textView; }
    [[nodiscard]] Coordinator& coordinator() const { return *m_coordinator; }
    [[nodiscard]] QLineEdit* findField() const { return m_findField; }
    void showFindBar();

private:
    void findNext(bool backwards);

    QPlainTextEdit* m_textView = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findField = nullptr;
    std::unique_ptr<Coordinator> m_coordinator;
};

} // namespace vandril::logs
