/*
 * Builds the sheet's content for one form at a time and replaces it whole when the form changes.
 * The health wait's result picks the first form in the constructor; after that showService()
 * passes each service state through sheetFormAfter() and calls build() only for a different form.
 * build() owns the swap: it deletes the old content, fills the new, fits the height and restores
 * the keyboard focus. Clicks leave through the stored actions.
 */
#include "firstrun/first_run_view.h"

#include "shared/accessible_roles.h"
#include "shared/readable_colors.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vandril::firstrun {
namespace {

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("headline"));
    QFont font = label->font();
    // Relative to the user's font: 10 pt becomes 15.5 pt.
    font.setPointSizeF(font.pointSizeF() * 1.55);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* secondaryText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Dimmed from the window's own text, not the placeholder colour, which
    // some themes leave dark on their dark windows.
    app::deriveColour(label, QPalette::WindowText, [](const QPalette& palette) {
        return app::dimmedText(palette.color(QPalette::Active, QPalette::WindowText),
                               palette.color(QPalette::Active, QPalette::Window), 0.7);
    });
    return label;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    // In a dialog, buttons are auto-default and take over Enter when focused. Turned off, Enter
    // stays with the one button marked as default.
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

QString findAgainText(bool trayShown)
{
    // Asked before the platform, so that no text speaks of an icon that is not shown.
    if (!trayShown)
        return QCoreApplication::translate("vandril::firstrun::FirstRunView",
                                           "Find Vandril again any time in the \u201cVandril Companion\u201d window, "
                                           "which holds its panel while your desktop shows no system tray.");
#ifdef Q_OS_MACOS
    return QCoreApplication::translate("vandril::firstrun::FirstRunView",
                                       "Find Vandril again any time from this icon in your menu bar.");
#else
    return QCoreApplication::translate("vandril::firstrun::FirstRunView",
                                       "Find Vandril again any time from this icon in your system tray.");
#endif
}

int sheetHeight(int fittingHeight)
{
    // A height of 40 or less is taken as a layout that has not measured anything: 0 gives 300,
    // while 41 stays 41.
    return fittingHeight > 40 ? fittingHeight : 300;
}

SheetForm sheetFormAfter(SheetForm shown, bool wasRunning, bool running, bool working)
{
    // Only the step from not running to running brings up the Running form. With NotReady shown, a
    // first report of running keeps NotReady; a stop and a new start then lead through Stopped to
    // Running.
    if (running)
        return wasRunning ? shown : SheetForm::Running;
    // Reached only when the service is not running. Once it has been seen to go away, `working`
    // moves the sheet between Stopped and Starting. Without that, a first report of not running
    // leaves Running or NotReady as the health wait set it.
    if (wasRunning || shown == SheetForm::Stopped || shown == SheetForm::Starting)
        return working ? SheetForm::Starting : SheetForm::Stopped;
    return shown;
}

FirstRunView::FirstRunView(const QString& serverAddress, bool serverReady, const QIcon& menuBarIcon, bool trayShown,
                           FirstRunViewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_serverAddress(serverAddress)
    , m_menuBarIcon(menuBarIcon)
    , m_trayShown(trayShown)
    , m_actions(std::move(actions))
    , m_form(serverReady ? SheetForm::Running : SheetForm::NotReady)
{
    setObjectName(QStringLiteral("firstRunView"));
    // Fixed because build() works out the height of the wrapped text for exactly this width.
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Last, since build() adds the content to the layout made just above.
    build(m_form);
}

void FirstRunView::showService(bool running, bool working)
{
    // On the first call the old state equals the new one, so no change is seen and the form stays.
    const bool wasRunning = m_wasRunning.value_or(running);
    m_wasRunning = running;
    const SheetForm next = sheetFormAfter(m_form, wasRunning, running, working);
    // Rebuilding for the same form would needlessly throw away the widgets, and with them a text
    // selection in the address.
    if (next != m_form)
        build(next);
}

void FirstRunView::build(SheetForm form)
{
    m_form = form;
    // Must be asked before the old content is deleted, as the focused button goes with it. False
    // on the first build, when there is no content yet.
    const bool hadFocus = m_content && m_content->isAncestorOf(focusWidget());
    // Deleted at once and not later, so that the old content has left the layout before the new
    // one is added.
    delete m_content;
    m_content = new QWidget(this);
    // Set before anything asks about the content: it leaves the divider out.
    app::setAccessibleRole(m_content, QAccessible::Client);
    layout()->addWidget(m_content);
    if (form == SheetForm::Running)
        buildReady(m_content);
    else
        buildNotReady(m_content, form);
    m_content->adjustSize();
    // The texts wrap, so their height depends on the width; the plain size hint serves only
    // content that does not.
    const int fitting =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(kWidth) : m_content->sizeHint().height();
    setFixedHeight(sheetHeight(fitting));
    // The keyboard stays on the sheet, on its default button.
    if (hadFocus) {
        for (QPushButton* candidate : m_content->findChildren<QPushButton*>()) {
            if (candidate->isDefault())
                candidate->setFocus();
        }
    }
}

void FirstRunView::buildReady(QWidget* content)
{
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(headline(tr("Vandril is running"), content));

    auto* address = new QLabel(m_serverAddress, content);
    address->setObjectName(QStringLiteral("serverAddress"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sized from the label's own font, because the system's fixed font may have a different size.
    mono.setPointSizeF(address->font().pointSizeF() * 1.25);
    address->setFont(mono);
    address->setStyleSheet(QStringLiteral("QLabel { padding: 8px 12px; border-radius: 6px; background: palette(base); }"));
    column->addWidget(address);

    auto* hint = new QHBoxLayout;
    hint->setSpacing(10);
    auto* icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("trayIconImage"));
    // As the tray shows it, so that "this icon" looks like the one in the
    // tray; a greyed copy vanished on dark sheets.
    icon->setPixmap(m_menuBarIcon.pixmap(18, 18));
    icon->setAlignment(Qt::AlignTop);
    // The sentence beside it says "this icon": a screen reader says which.
    icon->setAccessibleName(m_trayShown ? tr("Vandril icon in the system tray") : tr("Vandril icon"));
    hint->addWidget(icon, 0, Qt::AlignTop);
    // The stretch gives the sentence all the width the icon leaves, and it wraps within that.
    hint->addWidget(secondaryText(findAgainText(m_trayShown), content), 1);
    column->addLayout(hint);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    // Only a line: to a screen reader it was an unnamed frame, a window's role.
    app::setDecorative(divider);
    column->addWidget(divider);

    auto* buttons = new QHBoxLayout;
    QPushButton* openInBrowser = button(tr("Open in Web Browser"), content);
    // Called without a check, so whoever creates the view must supply openInBrowser. The same
    // holds for dismiss, which attachFirstRunSheet() always sets.
    connect(openInBrowser, &QPushButton::clicked, this, [this] { m_actions.openInBrowser(); });
    QPushButton* gotIt = button(tr("Got It"), content);
    // Enter presses this button, and build() looks for the default button when it restores the
    // focus.
    gotIt->setDefault(true);
    connect(gotIt, &QPushButton::clicked, this, [this] { m_actions.dismiss(); });
    buttons->addWidget(openInBrowser);
    buttons->addStretch(1);
    buttons->addWidget(gotIt);
    column->addLayout(buttons);
}

void FirstRunView::buildNotReady(QWidget* content, SheetForm form)
{
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    QString title;
    QString text;
    switch (form) {
    case SheetForm::Stopped:
        title = tr("Vandril is stopped");
        text = tr("The server is not running. Start it again from the window, or check the logs to see what "
                  "happened.");
        break;
    case SheetForm::Starting:
        title = tr("Starting Vandril\u2026");
        text = tr("The server is starting again. If it does not, check the logs to see what happened.");
        break;
    // build() sends Running to buildReady(), so in practice this text is for NotReady; the label
    // keeps the switch complete.
    case SheetForm::Running:
    case SheetForm::NotReady:
        title = tr("Vandril didn't respond in time");
        text = tr("The server may still be starting, or something else may already be using its port. "
                  "Check the logs to see what happened.");
        break;
    }
    column->addWidget(headline(title, content));
    column->addWidget(secondaryText(text, content));

    auto* buttons = new QHBoxLayout;
    QPushButton* viewLogs = button(tr("View Logs"), content);
    // A hidden button takes no room in the row, and the stretch still keeps Close at the far end.
    viewLogs->setVisible(static_cast<bool>(m_actions.viewLogs));
    connect(viewLogs, &QPushButton::clicked, this, [this] {
        if (m_actions.viewLogs)
            m_actions.viewLogs();
    });
    QPushButton* close = button(tr("Close"), content);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { m_actions.dismiss(); });
    buttons->addWidget(viewLogs);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

} // namespace vandril::firstrun
