/*
 * Builds the question about removing the service and turns its outcome into a yes or no. One
 * function sets up the box and returns it with its two buttons; the other connects the answer
 * first, then shows the box and returns without waiting, so the callback runs when the box
 * finishes.
 */
#include "menubar/removal_alert.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vandril::menubar {

RemovalAlert makeRemovalAlert(QWidget* window)
{
    auto* box = new QMessageBox(window);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QCoreApplication::translate("RemovalAlert", "Vandril"));
    box->setText(QCoreApplication::translate("RemovalAlert", "Remove Service?"));
    box->setInformativeText(QCoreApplication::translate(
        "RemovalAlert",
        "This stops the Vandril server and removes its background service: it no longer starts when you log in. "
        "Your data will not be deleted."));
    QPushButton* remove =
        box->addButton(QCoreApplication::translate("RemovalAlert", "Remove"), QMessageBox::AcceptRole);
    QPushButton* cancel =
        box->addButton(QCoreApplication::translate("RemovalAlert", "Cancel"), QMessageBox::RejectRole);
    // Return chooses Remove, while Escape counts as Cancel.
    box->setDefaultButton(remove);
    box->setEscapeButton(cancel);
    // A screen reader names an alert by its question, not by the window's
    // title.
    box->setAccessibleName(box->text());
    box->setAccessibleDescription(box->informativeText());
    box->setWindowModality(Qt::ApplicationModal);
    // The box frees itself on closing, so the returned pointers are good only until then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    return {box, remove, cancel};
}

void showRemovalAlert(QWidget* window, std::function<void(bool remove)> done)
{
    const RemovalAlert alert = makeRemovalAlert(window);
    // Closing the window any other way than with "Remove" is a no.
    QObject::connect(alert.box, &QMessageBox::finished, alert.box,
                     [box = alert.box, remove = alert.remove, done = std::move(done)] {
                         // Custom buttons have no standard code in finished(), so the choice is
                         // read by comparing pointers. `done` is called unchecked and must hold a
                         // function.
                         done(box->clickedButton() == remove);
                     });
    alert.box->show();
    alert.box->raise();
    alert.box->activateWindow();
}

} // namespace vandril::menubar
