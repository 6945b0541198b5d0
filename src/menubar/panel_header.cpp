#include "menubar/panel_header.h"

#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"
#include "menubar/panel_widgets.h"
#include "service/service_state.h"
#include "shared/accessible_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vandril::menubar {

namespace {

constexpr int kIconSize = 28;

// A label cut to two lines of the column, the whole text in its tooltip,
// and gone while there is nothing to say.
void showCut(QLabel* label, const QString& text, int width)
{
    label->setText(cutToLines(text, label->font(), width, 2, label));
    label->setToolTip(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

PanelHeader::PanelHeader(const HeaderFacts& facts, int textWidth, QWidget* parent)
    : QWidget(parent)
    , m_textWidth(textWidth)
{
    app::setAccessibleRole(this, QAccessible::Client);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 13, 14, 13);
    row->setSpacing(11);

    auto* appIcon = new QLabel(this);
    appIcon->setObjectName(QStringLiteral("appIcon"));
    // The name beside it says what the mark does.
    app::setDecorative(appIcon);
    appIcon->setFixedSize(kIconSize, kIconSize);
    // A template image is drawn in the text colour, whatever the artwork's
    // own; the application's full-colour mark as it is.
    appIcon->setPixmap(facts.appIcon.isMask()
                           ? style::tinted(facts.appIcon, {kIconSize, kIconSize}, devicePixelRatioF(),
                                           style::colour(style::Tone::Primary, this))
                           : facts.appIcon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    row->addWidget(appIcon, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(style::label(tr("Vandril"), style::Font::BodySemibold, style::Tone::Primary, this));
    QLabel* version = style::label(versionLine(facts.shortVersion, facts.buildVersion), style::Font::Caption,
                                   style::Tone::Tertiary, this);
    version->setObjectName(QStringLiteral("versionLine"));
    // Which manager runs the server matters when the user reaches for the
    // system's own tools; the line itself stays the version.
    if (!facts.serviceManagerName.isEmpty())
        version->setToolTip(tr("Service manager: %1").arg(facts.serviceManagerName));
    text->addWidget(version);

    auto* status = new QHBoxLayout;
    status->setSpacing(5);
    m_statusDot = new StatusDot(this);
    m_statusDot->setObjectName(QStringLiteral("statusDot"));
    m_statusText = style::label(QString(), style::Font::Caption, style::Tone::Secondary, this);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    // A longer wording (the manager that does not answer, or a language
    // with longer words) takes a second line rather than run off the panel.
    m_statusText->setWordWrap(true);
    m_statusText->setFixedWidth(m_textWidth - m_statusDot->width() - status->spacing());
    // A status line: a screen reader speaks its changes (Running, Stopped)
    // while the panel is open, without the focus moving there.
    app::setAccessibleRole(m_statusText, QAccessible::StatusBar);
    app::setAccessibleRole(m_statusDot, QAccessible::Graphic);
    status->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    status->addWidget(m_statusText, 1);
    text->addLayout(status);

    m_lastError = style::label(QString(), style::Font::Caption2, style::Tone::Red, this);
    m_lastError->setObjectName(QStringLiteral("lastError"));
    m_settingsError = style::label(QString(), style::Font::Caption2, style::Tone::Red, this);
    m_settingsError->setObjectName(QStringLiteral("settingsError"));
    m_definitionNote = style::label(QString(), style::Font::Caption2, style::Tone::Red, this);
    m_definitionNote->setObjectName(QStringLiteral("definitionNote"));
    m_definitionNote->setAccessibleName(tr("Service definition"));
    for (QLabel* error : {m_lastError, m_settingsError, m_definitionNote}) {
        error->setFixedWidth(m_textWidth);
        text->addWidget(error);
    }

    row->addLayout(text);
    row->addStretch(1);
}

void PanelHeader::showState(const service::ServiceState& state)
{
    const StatusLine status = statusLine(state);
    if (m_statusText->text() != status.text) {
        m_statusText->setText(status.text);
        app::announceNameChange(m_statusText);
    }
    m_statusDot->setColour(style::statusColour(status.colour, this));
    m_statusDot->setAccessibleName(status.text);
    showCut(m_lastError, state.lastError, m_textWidth);
    showCut(m_settingsError, state.settingsError, m_textWidth);
    showCut(m_definitionNote, definitionNote(state), m_textWidth);
}

} // namespace vandril::menubar
