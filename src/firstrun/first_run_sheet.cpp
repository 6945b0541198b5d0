#include "firstrun/first_run_sheet.h"

#include "shared/window_fit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace vandril::firstrun {

namespace {

// Escape does nothing: only the sheet's buttons end it. Closing it from the
// code still works.
class FirstRunSheet final : public QDialog {
public:
    // A title bar and nothing else on it: no close, minimise or maximise
    // button (its size is fixed, so no desktop offers to maximise it).
    explicit FirstRunSheet(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

// Centred on the window, title bars and all, and inside its screen.
void centreOn(QDialog& sheet, const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    app::WindowFit fit;
    fit.wanted = sheet.size();
    fit.around = window.frameGeometry();
    fit.available = screen->availableGeometry();
    fit.frame = app::frameAround(window.frameGeometry(), window.geometry());
    sheet.setGeometry(app::fitWindow(fit));
}

} // namespace

QDialog* attachFirstRunSheet(QWidget* window, const FirstRunSheetContent& content, FirstRunViewActions actions)
{
    QPointer<QWidget> parent(window);
    if (!parent)
        return nullptr;
    auto* sheet = new FirstRunSheet(parent);
    sheet->setObjectName(QStringLiteral("firstRunSheet"));
    // Not named like the window under it: the desktop lists both.
    sheet->setWindowTitle(QCoreApplication::translate("vandril::firstrun::FirstRunView", "Welcome to Vandril"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);

    actions.dismiss = [sheet = QPointer<QDialog>(sheet), answered = std::move(actions.dismiss)] {
        if (sheet)
            sheet->close();
        if (answered)
            answered();
    };
    auto* view = new FirstRunView(content.serverAddress, content.serverReady, content.menuBarIcon, content.trayShown,
                                  std::move(actions), sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view);
    view->adjustSize();

    QMetaObject::invokeMethod(sheet, [sheet, parent] {
        if (!parent || !parent->isVisible())
            return;
        // Over a minimised window the sheet would stand alone on the desktop.
        if (parent->isMinimized())
            parent->setWindowState(parent->windowState() & ~Qt::WindowMinimized);
        sheet->adjustSize();
        centreOn(*sheet, *parent);
        sheet->open();
        // Over every other window of the app, with the keyboard.
        sheet->raise();
        sheet->activateWindow();
    }, Qt::QueuedConnection);
    return sheet;
}

} // namespace vandril::firstrun
