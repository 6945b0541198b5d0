#include "firstrun/first_run_controller.h"

#include "firstrun/first_run_view.h"
#include "platform/files.h"
#include "service/service_controller.h"

#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vandril::firstrun {

namespace files = platform::files;

namespace {

// The sheet has no close control: only its buttons end it, so Escape does
// nothing. Closing it from the code (dismiss) still works.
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

FirstRunController::FirstRunController(FirstRunEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

FirstRunController::~FirstRunController()
{
    delete m_sheetWindow.data();
}

QCoro::Task<> FirstRunController::present(service::ServiceController& controller, QWidget* window)
{
    if ((m_env.isCompleted && m_env.isCompleted()) || m_hasStarted)
        co_return;
    if (!m_env.sessionMarker.isEmpty() && files::exists(m_env.sessionMarker))
        co_return;
    m_hasStarted = true;

    QPointer<FirstRunController> self(this);
    QPointer<service::ServiceController> service(&controller);
    QPointer<QWidget> parent(window);
    const bool serverReady = co_await controller.waitForHealth(m_env.healthTimeoutSeconds);
    if (!self || !service)
        co_return;
    // Before the sheet: a user who quits while it is up is not greeted again.
    const bool saved = !m_env.markCompleted || m_env.markCompleted();
    if (!saved && !m_env.sessionMarker.isEmpty())
        [[maybe_unused]] auto marked = files::writeFile(m_env.sessionMarker, {});
    attachSheet(parent, serverReady);
}

void FirstRunController::attachSheet(QWidget* window, bool serverReady)
{
    QPointer<QWidget> parent(window);
    if (!parent)
        return;
    auto* sheet = new FirstRunSheet(parent);
    sheet->setObjectName(QStringLiteral("firstRunSheet"));
    sheet->setWindowTitle(QStringLiteral("Vandril"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);

    FirstRunViewActions actions;
    const QUrl serverURL = m_env.serverURL ? m_env.serverURL() : QUrl();
    actions.openInBrowser = [this, serverURL] { m_env.openURL(serverURL); };
    actions.viewLogs = m_env.showLogs;
    actions.dismiss = [self = QPointer<FirstRunController>(this), parent] {
        if (self)
            self->dismiss(parent);
    };
    const bool trayShown = !m_env.trayShown || m_env.trayShown();
    auto* view = new FirstRunView(serverURL.toString(), serverReady, m_env.menuBarIcon, trayShown, std::move(actions), sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view);
    view->adjustSize();
    const int fitting = view->hasHeightForWidth() ? view->heightForWidth(FirstRunView::kWidth)
                                                  : view->sizeHint().height();
    view->setFixedHeight(sheetHeight(fitting));

    delete m_sheetWindow.data();
    m_sheetWindow = sheet;

    // Attached one turn later, and only to a window still there to see.
    QTimer::singleShot(0, sheet, [sheet, parent] {
        if (!parent || !parent->isVisible())
            return;
        // Over a minimised window the sheet would stand alone on the desktop.
        if (parent->isMinimized())
            parent->setWindowState(parent->windowState() & ~Qt::WindowMinimized);
        sheet->adjustSize();
        const QRect frame = parent->frameGeometry();
        sheet->move(frame.center() - QPoint(sheet->width() / 2, sheet->height() / 2));
        sheet->open();
    });
}

void FirstRunController::dismiss(const QPointer<QWidget>& parent)
{
    if (!parent || !m_sheetWindow)
        return;
    m_sheetWindow->close();
    m_sheetWindow = nullptr;
}

} // namespace vandril::firstrun
