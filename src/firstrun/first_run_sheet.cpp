#include "firstrun/first_run_sheet.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace vandril::firstrun {

namespace {

// Escape does nothing: only the sheet's buttons end it. Closing it from the
// code still works.
class FirstRunSheet final : public QDialog {
public:
    explicit FirstRunSheet(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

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

} // namespace

QDialog* attachFirstRunSheet(QWidget* window, const FirstRunSheetContent& content, FirstRunViewActions actions)
{
    QPointer<QWidget> parent(window);
    if (!parent)
        return nullptr;
    auto* sheet = new FirstRunSheet(parent);
    sheet->setObjectName(QStringLiteral("firstRunSheet"));
    sheet->setWindowTitle(QStringLiteral("Vandril"));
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
    const int fitting = view->hasHeightForWidth() ? view->heightForWidth(FirstRunView::kWidth)
                                                  : view->sizeHint().height();
    view->setFixedHeight(sheetHeight(fitting));

    QMetaObject::invokeMethod(sheet, [sheet, parent] {
        if (!parent || !parent->isVisible())
            return;
        // Over a minimised window the sheet would stand alone on the desktop.
        if (parent->isMinimized())
            parent->setWindowState(parent->windowState() & ~Qt::WindowMinimized);
        sheet->adjustSize();
        const QRect frame = parent->frameGeometry();
        sheet->move(frame.center() - QPoint(sheet->width() / 2, sheet->height() / 2));
        sheet->open();
    }, Qt::QueuedConnection);
    return sheet;
}

} // namespace vandril::firstrun
