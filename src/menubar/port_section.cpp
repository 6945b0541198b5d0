/*
 * Builds the port row and decides what Return does with the text in its field. showPort() records
 * the service's port and writes it over the draft. submitDraft() either puts that recorded port
 * back or hands the typed number to the callback; it does not record the new number itself, so
 * m_port changes only through showPort().
 */
#include "menubar/port_section.h"

#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"
#include "menubar/panel_widgets.h"
#include "platform/decimal_integer.h"
#include "service/service_paths.h"
#include "shared/accessible_roles.h"
#include "shared/readable_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace vandril::menubar {

PortSection::PortSection(std::function<void(int port)> submit, QWidget* parent)
    : QWidget(parent)
    , m_submit(std::move(submit))
{
    app::setAccessibleRole(this, QAccessible::Client);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("network"), style::Tone::Secondary, 16, this);
    app::setDecorative(symbol);
    row->addWidget(symbol);
    row->addWidget(style::label(tr("HTTP Port"), style::Font::Callout, style::Tone::Primary, this));
    row->addStretch(1);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("portField"));
    // Shows only while the field is empty, as it is before the first showPort().
    m_field->setPlaceholderText(QString(service::kDefaultPortText));
    app::useReadablePlaceholder(m_field);
    m_field->setFixedWidth(64);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFont(style::font(style::Font::Callout, this));
    m_field->setAccessibleName(tr("HTTP Port"));
    // Only Return commits; typing, leaving the field and closing do not.
    connect(m_field, &QLineEdit::returnPressed, this, &PortSection::submitDraft);
    row->addWidget(m_field);
}

QString PortSection::draft() const
{
    return m_field->text();
}

void PortSection::showPort(qint64 port)
{
    m_port = port;
    m_field->setText(QString::number(port));
}

void PortSection::submitDraft()
{
    const auto value = platform::parseDecimalInteger(m_field->text());
    // The range is checked before the cast to int below, so only a port in range is ever narrowed.
    if (!value || !isPortInRange(*value)) {
        showPort(m_port);
        return;
    }
    // Calling an empty std::function would throw. The draft stays in the field after it is sent.
    if (m_submit)
        m_submit(static_cast<int>(*value));
}

} // namespace vandril::menubar
