#pragma once

#include <functional>

class QMessageBox;
class QPushButton;
class QWidget;

namespace vandril::menubar {

// Asks whether the service may be removed. Answers through `done` on the
// main thread, true only for "Remove"; it may answer at once or later.
using ConfirmRemoval = std::function<void(std::function<void(bool remove)> done)>;

struct RemovalAlert {
    QMessageBox* box;
    QPushButton* remove;
    QPushButton* cancel;
};

// The application-modal warning "Remove Service?", not yet shown; it deletes
// itself when closed. Over `window` (the panel's, when the question came
// from there): the desktop keeps it above that window and centred on it.
[[nodiscard]] RemovalAlert makeRemovalAlert(QWidget* window = nullptr);

// Shows the alert without blocking, on top and with the keyboard, and
// answers when the user has chosen.
void showRemovalAlert(QWidget* window, std::function<void(bool remove)> done);

} // namespace vandril::menubar
