#include "logs/log_viewer_view.h"

#include "logs/log_filter.h"
#include "logs/log_viewer_widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStringBuilder>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vandril::logs {

LogViewerView::LogViewerView(LogTailer::PathProvider paths, LogViewerActions actions, platform::Clock* clock,
                             QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_tailer(new LogTailer(std::move(paths), clock, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_filterBar = new LogFilterBar(this);
    connect(m_filterBar, &LogFilterBar::sourceChosen, m_tailer, &LogTailer::setSource);
    connect(m_filterBar, &LogFilterBar::minimumLevelChosen, this, &LogViewerView::setMinimumLevel);
    connect(m_filterBar, &LogFilterBar::searchTextChosen, this, &LogViewerView::setSearchText);
    layout->addWidget(m_filterBar);
    layout->addWidget(divider(this));
    layout->addWidget(buildLogArea(clock), 1);
    layout->addWidget(divider(this));
    m_fileBar = new LogFileBar(this);
    connect(m_fileBar, &LogFileBar::revealRequested, this, &LogViewerView::revealCurrentFile);
    connect(m_fileBar, &LogFileBar::archiveRequested, this, [this] {
        // Guarded inside: the task outlives the click.
        [[maybe_unused]] auto running = archiveLogs();
    });
    connect(m_fileBar, &LogFileBar::clearRequested, this, &LogViewerView::clearLogs);
    layout->addWidget(m_fileBar);

    m_renderTimer = new QTimer(this);
    m_renderTimer->setSingleShot(true);
    m_renderTimer->setInterval(0);
    connect(m_renderTimer, &QTimer::timeout, this, &LogViewerView::render);
    for (const auto signal : {&LogTailer::linesChanged, &LogTailer::sourceChanged})
        connect(m_tailer, signal, this, &LogViewerView::scheduleRender);
    render();
}

LogViewerView::~LogViewerView() = default;

QWidget* LogViewerView::buildLogArea(const platform::Clock* clock)
{
    auto* area = new QWidget(this);
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    LogTextView::FollowingBinding following{[this] { return m_isFollowing; },
                                            [this](bool value) { setFollowing(value); }};
    LogTextView::Description description;
    description.maxDisplayLines = maxDisplayLines;
    m_textView = new LogTextView(description, std::move(following), clock, area);
    stack->addWidget(m_textView, 0, 0);

    m_emptyState = new QLabel(area);
    m_emptyState->setAttribute(Qt::WA_TransparentForMouseEvents);
    useSecondaryText(m_emptyState, Backdrop::text);
    stack->addWidget(m_emptyState, 0, 0, Qt::AlignCenter);

    // Floats over the bottom of the text while the user reads further up.
    auto* jumpHolder = new QWidget(area);
    auto* jumpRow = new QVBoxLayout(jumpHolder);
    jumpRow->setContentsMargins(0, 0, 0, 12);
    m_jumpButton = new QPushButton(symbol("arrow.down.to.line"), tr("Jump to Newest"), jumpHolder);
    m_jumpButton->setDefault(true);
    auto* shadow = new QGraphicsDropShadowEffect(m_jumpButton);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    m_jumpButton->setGraphicsEffect(shadow);
    connect(m_jumpButton, &QPushButton::clicked, this, &LogViewerView::jumpToNewest);
    jumpRow->addWidget(m_jumpButton);
    stack->addWidget(jumpHolder, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    return area;
}

QSize LogViewerView::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(620, 360));
}

void LogViewerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A wordier language than English needs wider bars: the window is never
    // made smaller than its content, whatever minimum it was given.
    QWidget* frame = window();
    frame->setMinimumSize(frame->minimumSize().expandedTo(frame->minimumSizeHint()));
    if (m_tailer->isStarted())
        return;
    // The window system shows a window it had hidden when the user restores
    // it from minimised: the reader's lines, notices and place stay. A window
    // opened again starts over on the file.
    if (event->spontaneous())
        m_tailer->resume();
    else
        m_tailer->start();
}

void LogViewerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden or minimised window does not poll.
    m_tailer->stop();
}

void LogViewerView::setMinimumLevel(LogLevel level)
{
    if (level == m_minimumLevel)
        return;
    m_minimumLevel = level;
    scheduleRender();
}

// An unchanged text returns early and schedules nothing. Otherwise the field may differ from the
// stored text until the next render brings them together.
void LogViewerView::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    scheduleRender();
}

void LogViewerView::scheduleRender()
{
    // A burst of tailer signals becomes one render. A timer rather than a
    // posted call: the render then waits for the next pass of the event
    // loop instead of running straight after the poll that read the lines,
    // so reading and drawing a busy second never stall the loop together.
    m_renderTimer->start();
}

void LogViewerView::render()
{
    ++m_renderCount;
    const QList<LogLine> lines = filteredLines(m_tailer->lines(), LogFilter(m_minimumLevel, m_searchText));
    LogTextView::Description description;
    description.lines = lines;
    // Changes whenever the filter or the source does: the text view then
    // redraws, and otherwise only appends.
    description.filterSignature =
        rawValue(m_tailer->source()) % u'|' % QString::number(rawValue(m_minimumLevel)) % u'|' % m_searchText;
    description.maxDisplayLines = maxDisplayLines;
    description.jumpRequest = m_jumpRequest;
    m_textView->setDescription(description);

    const bool searching = !m_searchText.isEmpty();
    m_emptyState->setText(searching ? tr("No lines match this filter.") : tr("Waiting for log output\u2026"));
    m_emptyState->setVisible(lines.isEmpty());

    m_filterBar->setFilter(m_tailer->source(), m_minimumLevel, m_searchText);
    m_filterBar->setFollowing(m_isFollowing);
    m_jumpButton->parentWidget()->setVisible(!m_isFollowing);

    m_fileBar->setPath(m_tailer->currentPath());
    m_fileBar->setArchiving(m_isArchiving);
}

void LogViewerView::setFollowing(bool value)
{
    if (value == m_isFollowing)
        return;
    m_isFollowing = value;
    scheduleRender();
}

// Renders directly rather than through the timer, so the archive and clear buttons are already
// disabled when archiveLogs() goes on to ask for a destination.
void LogViewerView::setArchiving(bool value)
{
    m_isArchiving = value;
    render();
}

void LogViewerView::jumpToNewest()
{
    // Raised before the render, which passes the new number on to the text view.
    ++m_jumpRequest;
    render();
}

void LogViewerView::revealCurrentFile()
{
    if (m_actions.reveal)
        m_actions.reveal(m_tailer->currentPath());
}

QCoro::Task<> LogViewerView::archiveLogs()
{
    if (m_isArchiving || !m_actions.chooseArchiveDestination || !m_actions.archive)
        co_return;
    QPointer<LogViewerView> self(this);
    setArchiving(true);
    const std::optional<QString> destination = m_actions.chooseArchiveDestination();
    if (!self)
        co_return;
    if (destination && !destination->isEmpty()) {
        // Copied: the view may close while the archive is written.
        const LogViewerActions actions = m_actions;
        const std::optional<QString> error = co_await actions.archive(*destination);
        if (error) {
            if (actions.warn)
                actions.warn(tr("Couldn't archive the logs"), *error);
        } else if (actions.reveal) {
            actions.reveal(*destination);
        }
        if (!self)
            co_return;
    }
    setArchiving(false);
}

void LogViewerView::clearLogs()
{
    if (!m_actions.confirmClear || !m_actions.confirmClear())
        return;
    if (m_actions.clearLogs)
        m_actions.clearLogs();
    m_tailer->reload();
    m_tailer->appendNotice(LogTailer::clearedNotice());
    // Whatever the reader had scrolled back to is gone with the old lines.
    jumpToNewest();
}

} // namespace vandril::logs
