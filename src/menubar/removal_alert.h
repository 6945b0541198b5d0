#pragma once

#include <functional>

class QMessageBox;
class QPushButton;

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
// itself when closed.
[[nodiscard]] RemovalAlert makeRemovalAlert();

// Shows the alert without blocking and answers when the user has chosen.
void showRemovalAlert(std::function<void(bool remove)> done);

} // namespace vandril::menubar
