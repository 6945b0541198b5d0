/*
 * Builds the log window's widgets and keeps them in step with a small set of state: the minimum
 * level, the search text, following, archiving and a jump counter. User input goes through setters
 * or the tailer, which change that state and mostly schedule a render through a single-shot timer.
 * render() then filters the tailer's lines, hands them to the text view and writes the state back
 * into the controls. The controls report through signals that only user action emits, so this
 * write-back starts no loop. Archiving and jumping render at once instead of waiting for the
 * timer.
 */
#include "logs/log_viewer_view.h"

#include "logs/log_colors.h"
#include "logs/log_filter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStringBuilder>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// Resources of a static library must be registered by hand.
static void initLogIcons()
{
    // This macro declares a function at the place of use, so it cannot stand inside a namespace;
    // that is why the wrapper is global.
    Q_INIT_RESOURCE(logs_icons);
}

namespace vandril::logs {

namespace {

QIcon symbol(const char* name)
{
    // A function-local static runs its initialiser once, so the icons are registered before the
    // first lookup and not again on later calls.
    static const bool registered = (initLogIcons(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/logs/icons/%1.svg").arg(QLatin1String(name)));
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QColor secondaryColor(const QPalette& palette)
{
    return resolveColor(LogColor::secondaryLabel, palette);
}

// Resolves the colour from the widget's palette at the time of the call and stores the result in
// the widget's own palette.
void useSecondaryText(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    widget->setPalette(palette);
}

// The search field's rounded background, drawn behind its row.
class SearchBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset centres the one-wide outline on whole pixels and keeps it inside
        // the widget; on the bare rectangle, half of the line would be clipped at the edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawPath(shape);
    }
};

} // namespace

// A 7-point dot: green while following, grey otherwise.
class FollowDot final : public QWidget {
public:
    explicit FollowDot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setFollowing(bool following)
    {
        // render() calls this on every pass, so an unchanged state must not cost a repaint.
        if (following == m_following)
            return;
        m_following = following;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The grey is looked up while painting, so it comes from the palette the widget has at
        // that moment.
        painter.setBrush(m_following ? QColor(0x34, 0xC7, 0x59) : secondaryColor(palette()));
        painter.drawEllipse(rect());
    }

private:
    bool m_following = true;
};

// One line of text cut in the middle when it does not fit, so that both the
// start of a path and the file name stay readable.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the whole text apart from what QLabel holds, because text() returns the shortened form
    // once elide() has run. The tooltip shows the whole text.
    void setFullText(const QString& text)
    {
        if (text == m_fullText)
            return;
        m_fullText = text;
        setToolTip(text);
        elide();
    }
    [[nodiscard]] const QString& fullText() const { return m_fullText; }
    // A fixed minimum width of 20 lets the layout squeeze the label. QLabel's own minimum would
    // follow the text on display and keep the row from shrinking.
    [[nodiscard]] QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Measured from the whole text, not the shortened one; otherwise a label once cut would
        // ask for only the cut width and have no reason to grow back.
        return {fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from the whole text each time, so widening the label brings back characters that a
    // narrower width had removed.
    void elide() { setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width())); }
    QString m_fullText;
};

// The tailer, the timer and the widgets get this view or one of its children as parent, so Qt
// deletes them with it and the raw member pointers own nothing.
LogViewerView::LogViewerView(LogTailer::PathProvider paths, LogViewerActions actions, platform::Clock* clock,
                             QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_tailer(new LogTailer(std::move(paths), clock, this))
{
    setMinimumSize(620, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(divider(this));
    layout->addWidget(buildLogArea(clock), 1);
    layout->addWidget(divider(this));
    layout->addWidget(buildBottomBar());

    m_renderTimer = new QTimer(this);
    m_renderTimer->setSingleShot(true);
    m_renderTimer->setInterval(0);
    connect(m_renderTimer, &QTimer::timeout, this, &LogViewerView::render);
    for (const auto signal : {&LogTailer::linesChanged, &LogTailer::sourceChanged})
        connect(m_tailer, signal, this, &LogViewerView::scheduleRender);
    // Fills in the texts, visibility and enabled states that the build methods leave open. It uses
    // the controls without null checks, so it must come after all three build calls.
    render();
}

LogViewerView::~LogViewerView() = default;

QWidget* LogViewerView::buildToolbar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    // Segments: adjacent checkable buttons of which exactly one is down.
    auto* segments = new QWidget(bar);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_sourcePicker = new QButtonGroup(this);
    m_sourcePicker->setExclusive(true);
    for (const LogTailer::Source source : LogTailer::allSources) {
        auto* segment = new QToolButton(segments);
        segment->setText(label(source));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The button's id is the source's integer value: idClicked hands it back for the cast
        // below, and render() finds the button to check by the same number.
        m_sourcePicker->addButton(segment, int(source));
        segmentRow->addWidget(segment);
    }
    connect(m_sourcePicker, &QButtonGroup::idClicked, this,
            [this](int id) { m_tailer->setSource(static_cast<LogTailer::Source>(id)); });
    row->addWidget(segments);

    m_levelPicker = new QComboBox(bar);
    // Each item carries its level's raw value as data, so choosing and finding an item depend on
    // the level and not on its position in the list.
    for (const LevelChoice& choice : kLevelChoices)
        m_levelPicker->addItem(QString::fromUtf8(choice.label), rawValue(choice.level));
    m_levelPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only for the user's choice, unlike currentIndexChanged, so setCurrentIndex()
    // in render() does not come back here.
    connect(m_levelPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto level = logLevelFromRawValue(m_levelPicker->itemData(index).toInt()))
            setMinimumLevel(*level);
    });
    row->addWidget(m_levelPicker);

    auto* search = new SearchBox(bar);
    search->setMaximumWidth(240);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(8, 4, 8, 4);
    searchRow->setSpacing(4);
    auto* glass = new QLabel(search);
    glass->setPixmap(symbol("magnifyingglass").pixmap(12, 12));
    searchRow->addWidget(glass);
    m_searchField = new QLineEdit(search);
    m_searchField->setPlaceholderText(QStringLiteral("Filter"));
    m_searchField->setFrame(false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textEdited, unlike textChanged, stays silent when render() calls setText().
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) { setSearchText(text); });
    searchRow->addWidget(m_searchField, 1);
    m_clearSearch = new QToolButton(search);
    m_clearSearch->setIcon(symbol("xmark.circle.fill"));
    m_clearSearch->setIconSize({12, 12});
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setToolTip(QStringLiteral("Clear Filter"));
    m_clearSearch->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // Only the stored text is cleared here; the field itself is emptied by the render that
    // follows.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { setSearchText(QString()); });
    searchRow->addWidget(m_clearSearch);
    row->addWidget(search, 1);

    row->addStretch(0);

    m_followIndicator = new QWidget(bar);
    auto* followRow = new QHBoxLayout(m_followIndicator);
    followRow->setContentsMargins(0, 0, 0, 0);
    followRow->setSpacing(5);
    m_followDot = new FollowDot(m_followIndicator);
    followRow->addWidget(m_followDot, 0, Qt::AlignVCenter);
    m_followLabel = new QLabel(m_followIndicator);
    QFont caption = m_followLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_followLabel->setFont(caption);
    useSecondaryText(m_followLabel);
    followRow->addWidget(m_followLabel);
    row->addWidget(m_followIndicator);
    return bar;
}

QWidget* LogViewerView::buildLogArea(const platform::Clock* clock)
{
    auto* area = new QWidget(this);
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    // The text view reads and changes the following state through these two functions, so
    // m_isFollowing stays the value that the dot, the label and the jump button are drawn from.
    LogTextView::FollowingBinding following{[this] { return m_isFollowing; },
                                            [this](bool value) { setFollowing(value); }};
    LogTextView::Description description;
    description.maxDisplayLines = maxDisplayLines;
    m_textView = new LogTextView(description, std::move(following), clock, area);
    // The text, the empty-state label and the jump button's holder share this one grid cell.
    // Widgets created later lie on top, so the text view has to be made first.
    stack->addWidget(m_textView, 0, 0);

    m_emptyState = new QLabel(area);
    // The label covers part of the text view, so clicks and wheel turns must pass through it.
    m_emptyState->setAttribute(Qt::WA_TransparentForMouseEvents);
    useSecondaryText(m_emptyState);
    stack->addWidget(m_emptyState, 0, 0, Qt::AlignCenter);

    // Floats over the bottom of the text while the user reads further up.
    auto* jumpHolder = new QWidget(area);
    auto* jumpRow = new QVBoxLayout(jumpHolder);
    // The bottom margin lifts the button 12 pixels off the edge. It belongs to the holder, which
    // is the widget render() shows and hides.
    jumpRow->setContentsMargins(0, 0, 0, 12);
    m_jumpButton = new QPushButton(symbol("arrow.down.to.line"), QStringLiteral("Jump to Newest"), jumpHolder);
    m_jumpButton->setDefault(true);
    auto* shadow = new QGraphicsDropShadowEffect(m_jumpButton);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    // The button takes ownership of the effect.
    m_jumpButton->setGraphicsEffect(shadow);
    connect(m_jumpButton, &QPushButton::clicked, this, &LogViewerView::jumpToNewest);
    jumpRow->addWidget(m_jumpButton);
    stack->addWidget(jumpHolder, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    return area;
}

QWidget* LogViewerView::buildBottomBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_revealButton = new QPushButton(symbol("folder"), QStringLiteral("Show in Folder"), bar);
    connect(m_revealButton, &QPushButton::clicked, this, &LogViewerView::revealCurrentFile);
    row->addWidget(m_revealButton);

    m_pathLabel = new ElidedLabel(bar);
    QFont smallest = m_pathLabel->font();
    smallest.setPointSizeF(smallest.pointSizeF() * 0.8);
    m_pathLabel->setFont(smallest);
    QPalette palette = m_pathLabel->palette();
    palette.setColor(QPalette::WindowText, resolveColor(LogColor::tertiaryLabel, palette));
    m_pathLabel->setPalette(palette);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_pathLabel, 1);

    m_archiveProgress = new QProgressBar(bar);
    // A range from 0 to 0 turns the bar into a busy indicator with no percentage.
    m_archiveProgress->setRange(0, 0);
    m_archiveProgress->setTextVisible(false);
    m_archiveProgress->setFixedSize(48, 8);
    m_archiveProgress->setVisible(false);
    row->addWidget(m_archiveProgress);

    // A single ampersand in a button text marks a shortcut key; the doubled one shows as a plain
    // "&".
    m_archiveButton = new QPushButton(symbol("arrow.down.doc"), QStringLiteral("Archive && Download\u2026"), bar);
    connect(m_archiveButton, &QPushButton::clicked, this, [this] {
        // Guarded inside: the task outlives the click.
        [[maybe_unused]] auto running = archiveLogs();
    });
    row->addWidget(m_archiveButton);
    m_clearButton = new QPushButton(symbol("trash"), QStringLiteral("Clear Logs\u2026"), bar);
    {
        QPalette destructive = m_clearButton->palette();
        destructive.setColor(QPalette::ButtonText, resolveColor(LogColor::red, destructive));
        m_clearButton->setPalette(destructive);
    }
    connect(m_clearButton, &QPushButton::clicked, this, &LogViewerView::clearLogs);
    row->addWidget(m_clearButton);
    return bar;
}

// Defined here because the header only forward-declares ElidedLabel, and turning the pointer into
// a QLabel* needs the complete type.
QLabel* LogViewerView::pathLabel() const
{
    return m_pathLabel;
}

QString LogViewerView::followingTooltip()
{
    return QStringLiteral("Following new log lines as they arrive");
}

QString LogViewerView::pausedTooltip()
{
    return QStringLiteral("Scrolled up. Scroll to the bottom, or press Jump to Newest, to resume.");
}

void LogViewerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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

// Safe to repeat at any time, since it derives everything from the current state. It runs from the
// timer, at the end of construction, and directly from setArchiving() and jumpToNewest().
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
    // Passes the running count rather than a flag, so each new jump request differs from the one
    // before, while ordinary renders repeat the same number.
    description.jumpRequest = m_jumpRequest;
    m_textView->setDescription(description);

    const bool searching = !m_searchText.isEmpty();
    m_emptyState->setText(searching ? QStringLiteral("No lines match this filter.")
                                    : QStringLiteral("Waiting for log output\u2026"));
    // Judged after filtering, so the message also appears when the tailer has lines but none of
    // them pass.
    m_emptyState->setVisible(lines.isEmpty());

    // The tailer holds the selected source, and the segments only mirror it; this also covers a
    // source set from outside the toolbar.
    if (QAbstractButton* segment = m_sourcePicker->button(int(m_tailer->source())); !segment->isChecked())
        segment->setChecked(true);
    // findData() gives -1 for a level the picker does not offer; the picker then keeps its present
    // entry.
    const int levelIndex = m_levelPicker->findData(rawValue(m_minimumLevel));
    if (levelIndex >= 0 && levelIndex != m_levelPicker->currentIndex())
        m_levelPicker->setCurrentIndex(levelIndex);
    // setText() moves the cursor to the end and drops the undo history, so calling it without a
    // difference would disturb the user's typing.
    if (m_searchField->text() != m_searchText)
        m_searchField->setText(m_searchText);
    m_clearSearch->setVisible(searching);

    m_followDot->setFollowing(m_isFollowing);
    m_followLabel->setText(m_isFollowing ? QStringLiteral("Live") : QStringLiteral("Paused"));
    m_followIndicator->setToolTip(m_isFollowing ? followingTooltip() : pausedTooltip());
    // Hides the holder rather than the button, so that no empty strip stays over the text.
    m_jumpButton->parentWidget()->setVisible(!m_isFollowing);

    m_pathLabel->setFullText(m_tailer->currentPath());
    m_archiveProgress->setVisible(m_isArchiving);
    m_archiveButton->setEnabled(!m_isArchiving);
    m_clearButton->setEnabled(!m_isArchiving);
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

// Runs as a coroutine on the view's members up to the co_await, then on local copies until it has
// checked that the view still exists. A second call while one is running returns at once, as does
// a call without a destination chooser or an archive action.
QCoro::Task<> LogViewerView::archiveLogs()
{
    if (m_isArchiving || !m_actions.chooseArchiveDestination || !m_actions.archive)
        co_return;
    // Turns null when the view is destroyed. A dialog can run its own event loop, so the view may
    // be gone after the chooser returns as well as after the co_await.
    QPointer<LogViewerView> self(this);
    setArchiving(true);
    const std::optional<QString> destination = m_actions.chooseArchiveDestination();
    if (!self)
        co_return;
    // A cancelled dialog and an empty path both skip the archive and go straight to restoring the
    // buttons.
    if (destination && !destination->isEmpty()) {
        // Copied: the view may close while the archive is written.
        const LogViewerActions actions = m_actions;
        // A value here is the error's text and leads to a warning; nullopt means success and leads
        // to the finished archive being revealed.
        const std::optional<QString> error = co_await actions.archive(*destination);
        if (error) {
            if (actions.warn)
                actions.warn(QStringLiteral("Couldn't archive the logs"), *error);
        } else if (actions.reveal) {
            actions.reveal(*destination);
        }
        // Checked after the warning or reveal, because the view may also close during those calls.
        // Past this point its members are used again.
        if (!self)
            co_return;
    }
    // Reached after a cancelled choice, a failure and a success alike, so the buttons come back in
    // each case.
    setArchiving(false);
}

void LogViewerView::clearLogs()
{
    // A missing confirmation action counts as a refusal, so nothing is cleared without an explicit
    // yes.
    if (!m_actions.confirmClear || !m_actions.confirmClear())
        return;
    if (m_actions.clearLogs)
        m_actions.clearLogs();
    m_tailer->reload();
    m_tailer->appendNotice(QStringLiteral("Logs cleared."));
    // Whatever the reader had scrolled back to is gone with the old lines.
    jumpToNewest();
}

} // namespace vandril::logs
