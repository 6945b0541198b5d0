#pragma once

#include "updates/feed_updater.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace vandril::updates {

// The small window that tells the outcome of an update check, with a link
// to the release when there is one.
class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    explicit UpdateDialog(const UpdateCheckResult& result, QWidget* parent = nullptr);

    [[nodiscard]] QString heading() const;
    [[nodiscard]] QString message() const;
    // The link's rich text, empty when there is none.
    [[nodiscard]] QString linkText() const;

private:
    QLabel* m_heading;
    QLabel* m_message;
    QLabel* m_link;
};

// Shows each outcome in a fresh dialog, replacing one still open.
class DialogUpdatePresenter final : public UpdatePresenter {
public:
    void present(const UpdateCheckResult& result) override;
    [[nodiscard]] UpdateDialog* currentDialog() const { return m_dialog; }

private:
    QPointer<UpdateDialog> m_dialog;
};

} // namespace vandril::updates
