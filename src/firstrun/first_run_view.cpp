/*
 * Builds the content of the first-run sheet in one of two layouts, chosen once in the constructor
 * by whether the server answered. The buttons do no work of their own: each passes its click to a
 * callback in m_actions, so the owner decides what it leads to. Small helpers give both layouts
 * the same text and button styles, and two free functions supply the wording and the height that
 * depend on the surroundings.
 */
#include "firstrun/first_run_view.h"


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
    // Scaled from the label's own font, so it follows the user's text size: 10 pt becomes 15.5 pt.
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
    // A palette role instead of a fixed colour lets the text follow light and dark themes.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* pushButton = new QPushButton(text, parent);
    // In a dialog, an auto-default button becomes the default when it gets the focus. With that
    // off, setDefault alone decides which button Return presses.
    pushButton->setAutoDefault(false);
    return pushButton;
}

} // namespace

// The missing tray is tested first because its wording is the same on every platform; only the
// icon's place differs between macOS and the rest.
QString findAgainText(bool trayShown)
{
    if (!trayShown)
        return QStringLiteral("Find Vandril again any time in the \u201cVandril Companion\u201d window, "
                              "which holds its panel while your desktop shows no system tray.");
#ifdef Q_OS_MACOS
    return QStringLiteral("Find Vandril again any time from this icon in your menu bar.");
#else
    return QStringLiteral("Find Vandril again any time from this icon in your system tray.");
#endif
}

int sheetHeight(int fittingHeight)
{
    // A height of 40 or less is taken as no useful measurement: 41 is kept, while 40, or the -1 of
    // a widget without a height for its width, gives 300.
    return fittingHeight > 40 ? fittingHeight : 300;
}

FirstRunView::FirstRunView(const QString& serverAddress, bool serverReady, const QIcon& menuBarIcon,
                           bool trayShown, FirstRunViewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("firstRunView"));
    // attachFirstRunSheet measures the height at this same width; with another one the text would
    // wrap differently and the fixed height wouldn't fit.
    setFixedWidth(kWidth);
    // m_actions is already filled here, which buildNotReady relies on when it decides whether to
    // show the log button.
    if (serverReady)
        buildReady(serverAddress, menuBarIcon, trayShown);
    else
        buildNotReady();
}

void FirstRunView::buildReady(const QString& serverAddress, const QIcon& menuBarIcon, bool trayShown)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    column->addWidget(headline(QStringLiteral("Vandril is running"), this));

    auto* address = new QLabel(serverAddress, this);
    address->setObjectName(QStringLiteral("serverAddress"));
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-pitch font comes with its own size, so it is set from the label's: 10 pt
    // gives 12.5 pt.
    mono.setPointSizeF(address->font().pointSizeF() * 1.25);
    address->setFont(mono);
    address->setStyleSheet(QStringLiteral("QLabel { padding: 8px 12px; border-radius: 6px; background: palette(base); }"));
    column->addWidget(address);

    auto* hint = new QHBoxLayout;
    hint->setSpacing(10);
    auto* icon = new QLabel(this);
    // The Disabled mode asks for the icon's muted variant, in keeping with the muted text beside
    // it.
    icon->setPixmap(menuBarIcon.pixmap(18, 18, QIcon::Disabled));
    icon->setAlignment(Qt::AlignTop);
    hint->addWidget(icon, 0, Qt::AlignTop);
    // The stretch factor gives the text all the width the icon leaves, so it wraps as late as it
    // can.
    hint->addWidget(secondaryText(findAgainText(trayShown), this), 1);
    column->addLayout(hint);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* buttons = new QHBoxLayout;
    QPushButton* openInBrowser = button(QStringLiteral("Open in Web Browser"), this);
    // Called without a check, so openInBrowser must be set whenever the server is ready; calling
    // an empty std::function throws.
    connect(openInBrowser, &QPushButton::clicked, this, [this] { m_actions.openInBrowser(); });
    QPushButton* gotIt = button(QStringLiteral("Got It"), this);
    gotIt->setDefault(true);
    // attachFirstRunSheet always fills in dismiss, so no check is made here or in the other
    // layout.
    connect(gotIt, &QPushButton::clicked, this, [this] { m_actions.dismiss(); });
    buttons->addWidget(openInBrowser);
    buttons->addStretch(1);
    buttons->addWidget(gotIt);
    column->addLayout(buttons);
}

void FirstRunView::buildNotReady()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    column->addWidget(headline(QStringLiteral("Vandril didn't respond in time"), this));
    column->addWidget(secondaryText(QStringLiteral("The server may still be starting, or something else may already "
                                                   "be using its port. Check the logs to see what happened."),
                                    this));

    auto* buttons = new QHBoxLayout;
    QPushButton* viewLogs = button(QStringLiteral("View Logs"), this);
    viewLogs->setVisible(static_cast<bool>(m_actions.viewLogs));
    connect(viewLogs, &QPushButton::clicked, this, [this] {
        if (m_actions.viewLogs)
            m_actions.viewLogs();
    });
    QPushButton* close = button(QStringLiteral("Close"), this);
    // Return presses this button; the sheet swallows Escape, so this is the quick way out by
    // keyboard.
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { m_actions.dismiss(); });
    buttons->addWidget(viewLogs);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
}

} // namespace vandril::firstrun
