/*
 * Gives a window around a web view its title, menus, find bar and per-server zoom. The constructor
 * wires these to the page the view holds at that moment. Keys that reach the window, the View menu
 * and the context menu all end in run(), which acts on the page or opens the find bar. The find
 * bar only emits signals: the searches run on the page, and the counts come back later through
 * findTextFinished. Zoom goes from the page to the preferences when a person changes it, and back
 * to the page when its address changes or a load finishes.
 */
#include "webapp/web_window_basics.h"

#include "platform/preferences.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace vandril::webapp {

void keepOffscreenWindowsFromScreenReaders()
{
    // Can be run again and again: a window already turned into Qt::Desktop fails the type test and
    // is left alone.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Screen readers list every top-level window but the desktop's own
        // kind; this one would be a frame named "Offscreen" that no one sees.
        if (window->inherits("QQuickWidgetOffscreenWindow") && window->type() != Qt::Desktop)
            window->setFlags((window->flags() & ~Qt::WindowType_Mask) | Qt::Desktop);
    }
}

namespace {
constexpr auto kZoomIndicatorTime = std::chrono::milliseconds(1500);

// The text is kept untranslated, only marked for translation, since the table is built before a
// translator can be installed; buildMenus() passes it through tr().
struct CommandEntry {
    WindowCommand command;
    const char* text;
    QKeySequence keys;
};

// The View menu, in its order; the keys are those the window answers when
// the page leaves them.
const CommandEntry kCommands[] = {
    {WindowCommand::Reload, QT_TRANSLATE_NOOP("vandril::webapp::WebWindowBasics", "&Reload"), QKeySequence(Qt::Key_F5)},
    {WindowCommand::Find, QT_TRANSLATE_NOOP("vandril::webapp::WebWindowBasics", "&Find in Page\u2026"),
     QKeySequence(Qt::CTRL | Qt::Key_F)},
    {WindowCommand::ZoomIn, QT_TRANSLATE_NOOP("vandril::webapp::WebWindowBasics", "Zoom &In"),
     QKeySequence(Qt::CTRL | Qt::Key_Plus)},
    {WindowCommand::ZoomOut, QT_TRANSLATE_NOOP("vandril::webapp::WebWindowBasics", "Zoom &Out"),
     QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    {WindowCommand::ZoomReset, QT_TRANSLATE_NOOP("vandril::webapp::WebWindowBasics", "&Actual Size"),
     QKeySequence(Qt::CTRL | Qt::Key_0)},
};

} // namespace

// The buttons and the field share one signal, findRequested, whose flag says whether to search
// backward. The bar knows nothing of the page, so its owner has to connect the signals and feed
// showResult().
FindBar::FindBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(tr("Find in page"));
    m_field->setAccessibleName(tr("Find in page"));
    m_field->setClearButtonEnabled(true);
    m_matches = new QLabel(this);
    m_matches->setObjectName(QStringLiteral("findMatches"));
    auto* previous = new QToolButton(this);
    previous->setText(QStringLiteral("\u2191"));
    previous->setToolTip(tr("Previous match (Shift+Return)"));
    previous->setAccessibleName(tr("Previous match"));
    auto* next = new QToolButton(this);
    next->setText(QStringLiteral("\u2193"));
    next->setToolTip(tr("Next match (Return)"));
    next->setAccessibleName(tr("Next match"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(tr("Close (Escape)"));
    close->setAccessibleName(tr("Close"));
    row->addWidget(m_field, 1);
    row->addWidget(m_matches);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(close);
    // Searches at each edit. Emptying the field sends an empty text too, which ends the search and
    // its highlights on the page.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) { Q_EMIT findRequested(text, false); });
    connect(previous, &QToolButton::clicked, this, [this] { Q_EMIT findRequested(m_field->text(), true); });
    connect(next, &QToolButton::clicked, this, [this] { Q_EMIT findRequested(m_field->text(), false); });
    connect(close, &QToolButton::clicked, this, &FindBar::closeRequested);
}

QString FindBar::matchText() const
{
    return m_matches->text();
}

void FindBar::showResult(int activeMatch, int numberOfMatches)
{
    // An empty field has searched for nothing, so the label goes blank rather than say "No
    // matches". This also covers a late result that arrives after the field was emptied.
    if (m_field->text().isEmpty())
        m_matches->clear();
    else if (numberOfMatches == 0)
        m_matches->setText(tr("No matches"));
    else
        m_matches->setText(tr("%1 of %2").arg(activeMatch).arg(numberOfMatches));
}

// A line edit leaves Return and Escape unaccepted, so they travel up from the field to this bar.
// Shift+Return searches backward, plain Return forward.
void FindBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT findRequested(m_field->text(), event->modifiers() & Qt::ShiftModifier);
        return;
    default:
        // The base class ignores the event, so it goes on to the parent window, where the event
        // filter can still take it as a command while the field has the focus.
        QWidget::keyPressEvent(event);
    }
}

// The view must have its final page before this runs: the signals are connected to that page
// object, and a page set later would not be followed. The window owns this object through the
// QObject parent.
WebWindowBasics::WebWindowBasics(QWidget* window, QWebEngineView* view, QVBoxLayout* layout,
                                 platform::Preferences* preferences)
    : QObject(window)
    , m_window(window)
    , m_view(view)
    , m_preferences(preferences)
{
    m_findBar = new FindBar(window);
    m_findBar->hide();
    layout->addWidget(m_findBar);
    connect(m_findBar, &FindBar::findRequested, this, [this](const QString& text, bool backward) {
        m_view->page()->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
    });
    connect(m_findBar, &FindBar::closeRequested, this, &WebWindowBasics::closeFindBar);

    m_zoomIndicator = new QLabel(window);
    m_zoomIndicator->setObjectName(QStringLiteral("zoomIndicator"));
    m_zoomIndicator->setAlignment(Qt::AlignCenter);
    m_zoomIndicator->setStyleSheet(QStringLiteral(
        "background: palette(window); border: 1px solid palette(mid); border-radius: 6px; padding: 4px 10px;"));
    m_zoomIndicator->hide();
    // Single shot, so that each start() during a run of zoom steps begins the wait anew and the
    // indicator hides once, after the last step.
    m_zoomIndicatorTimer.setSingleShot(true);
    m_zoomIndicatorTimer.setInterval(kZoomIndicatorTime);
    connect(&m_zoomIndicatorTimer, &QTimer::timeout, m_zoomIndicator, &QWidget::hide);

    QWebEnginePage* page = m_view->page();
    connect(page, &QWebEnginePage::titleChanged, this, &WebWindowBasics::updateTitle);
    connect(page, &QWebEnginePage::urlChanged, this, &WebWindowBasics::updateTitle);
    // The engine starts each new document at its own default zoom.
    connect(page, &QWebEnginePage::urlChanged, this, &WebWindowBasics::applyStoredZoom);
    connect(page, &QWebEnginePage::loadFinished, this, &WebWindowBasics::applyStoredZoom);
    connect(page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& result) {
        m_findBar->showResult(result.activeMatch(), result.numberOfMatches());
    });
    buildMenus(layout);
    // Two filters for different events: the window's for the keys left over and for resizing, the
    // view's for the moment a child widget of it is polished.
    window->installEventFilter(this);
    m_view->installEventFilter(this);
    updateTitle();
}

void WebWindowBasics::buildMenus(QVBoxLayout* layout)
{
    // The actions are made first and kept in m_actions, so that the View menu, action() and the
    // context menu share the same objects. The window owns them, not the menus.
    for (const CommandEntry& entry : kCommands) {
        auto* action = new QAction(tr(entry.text), m_window);
        action->setShortcut(entry.keys);
        // Shown beside the entry, never taken from the page: the page sees
        // its keys first, and the window acts only on those it leaves.
        action->setShortcutContext(Qt::WidgetShortcut);
        const WindowCommand command = entry.command;
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions.append({command, action});
    }
    m_menuBar = new QMenuBar(m_window);
    m_menuBar->setObjectName(QStringLiteral("windowMenuBar"));
    m_menuBar->setAccessibleName(tr("Window menu"));
    QMenu* view = m_menuBar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    for (const auto& [command, action] : std::as_const(m_actions)) {
        view->addAction(action);
        if (command == WindowCommand::Find)
            view->addSeparator();
    }
    // The layout keeps its menu bar above all its items, whatever was added to it before.
    layout->setMenuBar(m_menuBar);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeContextMenu();
        // popup() returns while the menu is still open, so the menu cannot be deleted here and has
        // to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_view->mapToGlobal(at));
    });
}

QAction* WebWindowBasics::action(WindowCommand command) const
{
    for (const auto& [candidate, action] : m_actions) {
        if (candidate == command)
            return action;
    }
    // Not reached for a command listed in kCommands; makeContextMenu() adds the result without a
    // check, so each command it names needs an entry there.
    return nullptr;
}

QMenu* WebWindowBasics::makeContextMenu() const
{
    // The engine's entries need the place the page was clicked at.
    QMenu* menu = m_view->lastContextMenuRequest() ? m_view->createStandardContextMenu() : new QMenu(m_view);
    menu->setObjectName(QStringLiteral("pageContextMenu"));
    // No separator at the top of a menu that has no engine entries.
    if (!menu->isEmpty())
        menu->addSeparator();
    for (const WindowCommand command :
         {WindowCommand::Find, WindowCommand::ZoomIn, WindowCommand::ZoomOut, WindowCommand::ZoomReset})
        menu->addAction(action(command));
    return menu;
}

bool WebWindowBasics::eventFilter(QObject* watched, QEvent* event)
{
    // The engine draws the page through a widget that renders into a
    // window of its own, never shown; made with the page's widget.
    if (watched == m_view && event->type() == QEvent::ChildPolished)
        keepOffscreenWindowsFromScreenReaders();
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const std::optional<WindowCommand> command = commandForKey(key->key(), key->modifiers())) {
            run(*command);
            // Taken: the window itself does not see the key. Other keys, and the resize below,
            // pass on to the window as usual.
            return true;
        }
    }
    if (watched == m_window && event->type() == QEvent::Resize)
        placeZoomIndicator();
    return QObject::eventFilter(watched, event);
}

void WebWindowBasics::run(WindowCommand command)
{
    switch (command) {
    case WindowCommand::Reload:
        m_view->page()->triggerAction(QWebEnginePage::Reload);
        return;
    case WindowCommand::ZoomIn:
        return zoom(ZoomChange::In);
    case WindowCommand::ZoomOut:
        return zoom(ZoomChange::Out);
    case WindowCommand::ZoomReset:
        return zoom(ZoomChange::Reset);
    case WindowCommand::Find:
        return showFindBar();
    }
}

// While the page is hidden its title is withheld and the window is named from the address alone;
// the title returns with the page.
void WebWindowBasics::setPageShown(bool shown)
{
    m_pageShown = shown;
    updateTitle();
}

void WebWindowBasics::updateTitle()
{
    m_window->setWindowTitle(windowTitleFor(m_pageShown ? m_view->page()->title() : QString(), m_view->page()->url()));
}

// Empty when zoom has no server to be kept for: about:blank, for example, has no host, so its zoom
// is neither stored nor looked up.
QString WebWindowBasics::zoomKey() const
{
    const QUrl url = m_view->page()->url();
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return zoomPreferenceKey(url);
}

void WebWindowBasics::zoom(ZoomChange change)
{
    const double factor = zoomAfter(m_view->page()->zoomFactor(), change);
    m_view->page()->setZoomFactor(factor);
    // The page is zoomed even when nothing can be stored. A reset removes the entry instead of
    // writing one, which leaves applyStoredZoom() to fall back to 1.0.
    if (const QString key = zoomKey(); m_preferences && !key.isEmpty()) {
        if (change == ZoomChange::Reset)
            m_preferences->remove(key);
        else
            m_preferences->setValue(key, factor);
    }
    // Rounded, because the product may fall just beside a whole number: a factor of 1.1 shows as
    // "110 %".
    m_zoomIndicator->setText(tr("%1 %").arg(qRound(factor * 100)));
    // Sized to the new text before it is placed, since the position is worked out from its width.
    m_zoomIndicator->adjustSize();
    placeZoomIndicator();
    m_zoomIndicator->raise();
    m_zoomIndicator->show();
    m_zoomIndicatorTimer.start();
}

// Runs on both a new address and a finished load, so it must be harmless to repeat: the factor is
// set only when it differs from the page's.
void WebWindowBasics::applyStoredZoom()
{
    const QString key = zoomKey();
    if (!m_preferences || key.isEmpty())
        return;
    bool ok = false;
    const double stored = m_preferences->value(key).toDouble(&ok);
    // A stored value that is no number or lies outside the allowed range counts as 1.0; it is not
    // moved to the nearest limit.
    const double factor = ok && stored >= kMinZoom && stored <= kMaxZoom ? stored : 1.0;
    if (!qFuzzyCompare(m_view->page()->zoomFactor(), factor))
        m_view->page()->setZoomFactor(factor);
}

void WebWindowBasics::placeZoomIndicator()
{
    // Keeps 16 pixels from the right and top edges: in a window 720 wide, an indicator 60 wide
    // goes to x = 720 - 60 - 16 = 644. Depends on the window's width, hence the call on each
    // resize.
    m_zoomIndicator->move(m_window->width() - m_zoomIndicator->width() - 16, 16);
}

void WebWindowBasics::showFindBar()
{
    m_findBar->show();
    m_findBar->field().setFocus();
    // The last search text is still there; selected, it is replaced by the first thing typed.
    m_findBar->field().selectAll();
    // Showing the bar does not change the text, so textChanged stays silent and the search has to
    // be asked for here to bring the highlights back.
    if (!m_findBar->field().text().isEmpty())
        Q_EMIT m_findBar->findRequested(m_findBar->field().text(), false);
}

void WebWindowBasics::closeFindBar()
{
    // An empty search clears the highlights on the page. The field keeps its text for the next
    // time the bar opens.
    m_view->page()->findText(QString());
    m_findBar->hide();
    m_view->setFocus();
}

} // namespace vandril::webapp
