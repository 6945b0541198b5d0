#include "firstrun/first_run_sheet.h"

#include "shared/window_fit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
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
    // button (its size is fixed, so no desktop offers to maximise it). With
    // `ownFrame`, a border instead, where the only title bar would be the
    // toolkit's, which shows all three whatever the window asks.
    FirstRunSheet(QWidget* parent, bool ownFrame)
        : QDialog(parent,
                  ownFrame ? Qt::Dialog | Qt::FramelessWindowHint
                           : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , m_ownFrame(ownFrame)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QDialog::paintEvent(event);
        if (!m_ownFrame)
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // QDialog would take Escape as a rejection and close the sheet.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    bool m_ownFrame;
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
    auto* sheet = new FirstRunSheet(parent, content.ownFrame);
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
    const int border = content.ownFrame ? 1 : 0;
    layout->setContentsMargins(border, border, border, border);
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
