#include "webapp/status_overlay.h"

#include "shared/accessible_roles.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Resources of a static library must be registered by hand.
static void initOverlayResources()
{
    Q_INIT_RESOURCE(webapp_icons);
}

namespace vandril::webapp {
namespace {

constexpr int kSymbolSize = 34;

QIcon symbolIcon(const QString& symbol)
{
    // The desktop's icon theme first, the bundled drawing where it has none.
    const QString theme = symbol == QLatin1String("moon.zzz") ? QStringLiteral("weather-clear-night")
                                                               : QStringLiteral("network-offline");
    if (QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);
    return QIcon(QLatin1String(":/webapp/icons/") + symbol + QLatin1String(".svg"));
}

} // namespace

StatusOverlay::StatusOverlay(QWidget* parent)
    : QWidget(parent)
{
    initOverlayResources();
    setObjectName(QStringLiteral("statusOverlay"));
    // Set before anything asks about the overlay: it leaves its symbol out.
    app::setAccessibleRole(this, QAccessible::Client);
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch(1);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setEnabled(false); // the secondary style: the icon's disabled look
    // The title under it says what the symbol shows.
    app::setDecorative(m_symbol);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("overlayTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("overlayAction"));
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, &StatusOverlay::trigger);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("overlayProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(120, 6);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    column->addStretch(1);

    // Return is the overlay's default action wherever the focus is in the
    // window; a shortcut is live only while the overlay is shown.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &StatusOverlay::trigger);
    }
    setFocusPolicy(Qt::StrongFocus);
}

void StatusOverlay::setContent(const OverlayContent& content)
{
    // Going busy hides the button that had the keyboard; the overlay keeps it.
    const bool buttonHadFocus = m_button->hasFocus();
    m_content = content;
    m_symbol->setPixmap(symbolIcon(content.symbol).pixmap(kSymbolSize, kSymbolSize, QIcon::Disabled));
    m_title->setText(content.title);
    m_button->setText(content.actionLabel);
    m_button->setAccessibleDescription(content.title);
    m_progress->setAccessibleName(content.title);
    setAccessibleName(content.title);
    m_button->setVisible(!content.busy);
    m_progress->setVisible(content.busy);
    if (buttonHadFocus)
        takeFocus();
}

void StatusOverlay::takeFocus()
{
    if (m_content.busy)
        setFocus();
    else
        m_button->setFocus();
}

void StatusOverlay::trigger()
{
    if (isVisible() && !m_content.busy)
        Q_EMIT actionTriggered(m_content.action);
}

void StatusOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor backdrop = palette().color(QPalette::Window);
    backdrop.setAlpha(235);
    painter.fillRect(rect(), backdrop);
}

} // namespace vandril::webapp
