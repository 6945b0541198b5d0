/*
 * Lays out a row with the log path, a server status, a progress bar and buttons for the log files.
 * Clicks go straight out as the bar's own signals, and nothing here touches a file. State comes
 * back in through the setters, so the buttons stay enabled after a click until the owner calls
 * setArchiving(true).
 */
#include "logs/log_file_bar.h"

#include "logs/log_viewer_widgets.h"
#include "shared/accessible_roles.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vandril::logs {

LogFileBar::LogFileBar(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_revealButton = new QPushButton(symbol("folder"), tr("Show in Folder"), this);
    connect(m_revealButton, &QPushButton::clicked, this, &LogFileBar::revealRequested);
    row->addWidget(m_revealButton);

    m_pathLabel = new ElidedLabel(this);
    QFont smallest = m_pathLabel->font();
    smallest.setPointSizeF(smallest.pointSizeF() * 0.8);
    m_pathLabel->setFont(smallest);
    useTertiaryText(m_pathLabel);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The only stretch in the row: spare width goes to the path, which pushes what follows to the
    // far edge.
    row->addWidget(m_pathLabel, 1);

    m_serverStatus = new QLabel(this);
    m_serverStatus->setObjectName(QStringLiteral("serverStatus"));
    app::setAccessibleRole(m_serverStatus, QAccessible::StatusBar);
    m_serverStatus->setFont(smallest);
    useSecondaryText(m_serverStatus);
    // Hidden until setServerStatus gets a text that is not empty.
    m_serverStatus->hide();
    row->addWidget(m_serverStatus);

    m_archiveProgress = new QProgressBar(this);
    // Equal minimum and maximum make Qt draw a busy indicator, as no amount of progress is
    // reported here.
    m_archiveProgress->setRange(0, 0);
    m_archiveProgress->setTextVisible(false);
    m_archiveProgress->setFixedSize(48, 8);
    m_archiveProgress->setVisible(false);
    row->addWidget(m_archiveProgress);

    // The doubled ampersand shows as one; a single one would mark a keyboard mnemonic.
    m_archiveButton = new QPushButton(symbol("arrow.down.doc"), tr("Archive && Download\u2026"), this);
    connect(m_archiveButton, &QPushButton::clicked, this, &LogFileBar::archiveRequested);
    row->addWidget(m_archiveButton);
    m_clearButton = new QPushButton(symbol("trash"), tr("Clear Logs\u2026"), this);
    useDestructiveText(m_clearButton);
    connect(m_clearButton, &QPushButton::clicked, this, &LogFileBar::clearRequested);
    row->addWidget(m_clearButton);
}

QLabel* LogFileBar::pathLabel() const
{
    // Defined here because the header only forward-declares ElidedLabel, and the conversion to
    // QLabel* needs the complete type.
    return m_pathLabel;
}

void LogFileBar::setPath(const QString& path)
{
    m_pathLabel->setFullText(path);
}

void LogFileBar::setServerStatus(const QString& status)
{
    // Set before the early return, so visibility follows the status even when the text is
    // unchanged.
    m_serverStatus->setVisible(!status.isEmpty());
    // Repeating the same status stops here, so a screen reader does not hear it again.
    if (status == m_serverStatus->text())
        return;
    m_serverStatus->setText(status);
    app::announceNameChange(m_serverStatus);
}

void LogFileBar::setArchiving(bool archiving)
{
    // The reveal button is left alone and stays usable while an archive is written.
    m_archiveProgress->setVisible(archiving);
    m_archiveButton->setEnabled(!archiving);
    m_clearButton->setEnabled(!archiving);
}

} // namespace vandril::logs
