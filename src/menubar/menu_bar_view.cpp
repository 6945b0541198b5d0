/*
 * Builds the tray panel as one fixed-width column and wires it to the application's QActions.
 * Clicks travel outward: a row or switch triggers its action, and some rows first emit
 * dismissRequested() so that the pop-up can close. Changes travel back through QAction::changed or
 * showState(), and both end in render(), which sets the widgets from m_state and the actions. The
 * build methods therefore have to run before the first render(), which uses the widgets they
 * store. The port text is handled apart, by refreshDraftPort(), so an ordinary redraw leaves a
 * half-typed port alone.
 */
#include "menubar/menu_bar_view.h"

#include "menubar/action_row.h"
#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"
#include "menubar/panel_widgets.h"
#include "menubar/port_section.h"
#include "service/service_state.h"
#include "shared/accessible_roles.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vandril::menubar {

namespace {

// Width left for the header's text column: the panel less its padding, the
// icon and the spacing after it.
constexpr int kHeaderTextWidth = MenuBarView::kWidth - 2 * 14 - 28 - 11;

// A button whose content is an arbitrary layout, clickable over its whole
// rectangle, with the rows' hover highlight.
class PlainButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // QAbstractButton leaves paintEvent() pure virtual, so the drawing has to be done here. The
    // button's text() is not read: the words on screen come from child labels laid over it.
    void paintEvent(QPaintEvent*) override
    {
        if (underMouse())
            style::paintHoverHighlight(this, isDown(), 5, 0);
        style::paintFocusRing(this, rect().adjusted(3, 0, 0, 0));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return and Enter click on the press itself, and returning with the event still accepted
        // keeps it from going on to the parent. Space and the other keys keep the base class's
        // handling.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent* event) override
    {
        // The highlight depends on underMouse(), and a plain widget is not repainted just because
        // the pointer enters. Without this it would wait for some other repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// The side margins are zero so that a row's highlight can span the panel; rows bring their own
// indent. Callers cast layout() back to QVBoxLayout without a check, so the layout type here and
// those casts must change together.
QWidget* section(QWidget* parent, int vertical)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(1);
    return widget;
}

} // namespace

// Copies the state, but keeps the clock by reference and the actions as plain pointers. Both must
// stay alive as long as the view can redraw or be clicked.
MenuBarView::MenuBarView(const service::ServiceState& state, PanelActions actions, platform::Clock& clock,
                         HeaderFacts facts, QWidget* parent)
    : QWidget(parent)
    , m_state(std::make_unique<service::ServiceState>(state))
    , m_actions(std::move(actions))
    , m_clock(clock)
{
    // Set before anything asks about the view: it leaves the dividers out.
    app::setAccessibleRole(this, QAccessible::Client);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With kWidth at 248 the text column comes to 248 - 28 - 28 - 11 = 181 pixels.
    m_header = new PanelHeader(facts, kHeaderTextWidth, this);
    // Made top to bottom: the keyboard's focus order is the order made.
    QWidget* web = buildWebSection();
    m_portSection = new PortSection(m_actions.changePort, this);
    // A braced list evaluates its elements from left to right, so the service section is made
    // before the login one, as the focus order needs.
    QList<QWidget*> sections{
        m_header, web, m_portSection, buildServiceSection(), buildStartAtLoginSection(),
    };
    // A null action gives no row, and nothing is appended, so no stray divider is left where the
    // row would have been.
    if (ActionRow* updates = rowFor(m_actions.checkForUpdates, QStringLiteral("arrow.down.circle"),
                                    tr("Check for Updates\u2026"), true, this))
        sections.append(updates);
    if (ActionRow* quit = rowFor(m_actions.quit, QStringLiteral("xmark.circle"), tr("Quit"), false, this))
        sections.append(quit);
    // A divider goes before each section but the first: with both optional rows present, seven
    // sections get six dividers.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            auto* divider = new Divider(this);
            app::setDecorative(divider);
            column->addWidget(divider);
        }
        column->addWidget(sections.at(i));
    }
    column->addSpacing(4);

    // QAction::changed covers visibility, enabled state and tick alike and does not say which one
    // changed, so the whole view is redrawn. Passing `this` as context drops the connection when
    // the view is destroyed.
    for (QAction* action : {m_actions.openAppWindow, m_actions.openWindowAtLaunch, m_actions.openInBrowser,
                            m_actions.viewLogs, m_actions.startService, m_actions.stopService, m_actions.setUpService,
                            m_actions.uninstallService, m_actions.startAtLogin, m_actions.checkForUpdates,
                            m_actions.quit}) {
        if (action)
            connect(action, &QAction::changed, this, [this] { render(); });
    }
    // Has to come after the sections are built: render() uses the header, the forms and the
    // start/stop row without null checks.
    render();
}

// The comparison needs the old state, so it is made before *m_state is overwritten. A port going
// from 8080 to 8081 resets the field, and so does a new error text; the same error reported again,
// or an error cleared, leaves what the user is typing.
void MenuBarView::showState(const service::ServiceState& state)
{
    // A port that was not taken must not stay in the field as if it were;
    // a new port replaces the one shown.
    const bool portNews =
        (!state.lastError.isEmpty() && state.lastError != m_state->lastError) || state.port != m_state->port;
    *m_state = state;
    render();
    if (portNews)
        refreshDraftPort();
}

ActionRow* MenuBarView::rowFor(QAction* action, const QString& icon, const QString& label, bool dismisses,
                               QWidget* parent)
{
    if (!action)
        return nullptr;
    // The row may outlive the action, so the lambda holds a QPointer, which turns null when the
    // action is deleted. The enabled check comes before the dismissal, so that a click on a
    // disabled action does not close the panel for nothing.
    return new ActionRow(icon, label, m_clock, [this, action = QPointer<QAction>(action), dismisses] {
        if (!action || !action->isEnabled())
            return;
        if (dismisses)
            Q_EMIT dismissRequested();
        action->trigger();
    }, parent);
}

// Defined here because the header only forward-declares ServiceState, and unique_ptr needs the
// complete type to delete it.
MenuBarView::~MenuBarView() = default;

QWidget* MenuBarView::buildWebSection()
{
    QWidget* web = section(this, 5);
    auto* layout = static_cast<QVBoxLayout*>(web->layout());

    m_nativeWindowRow = new QWidget(web);
    m_nativeWindowRow->setObjectName(QStringLiteral("nativeWindowRow"));
    auto* row = new QHBoxLayout(m_nativeWindowRow);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(6);

    auto* open = new PlainButton(m_nativeWindowRow);
    app::setAccessibleRole(open, QAccessible::Button);
    open->setObjectName(QStringLiteral("Open Vandril"));
    open->setText(tr("Open Vandril"));
    open->setAccessibleName(open->text());
    // Reached with Tab but not focused by a mouse click.
    open->setFocusPolicy(Qt::TabFocus);
    open->setCursor(Qt::PointingHandCursor);
    auto* content = new QHBoxLayout(open);
    content->setContentsMargins(14, 9, 0, 9);
    content->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("macwindow"), style::Tone::Accent, 16, open);
    // The symbol and the labels cover most of the button. Letting the mouse through them makes a
    // press anywhere land on the button itself.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    app::setDecorative(symbol);
    content->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = style::label(tr("Open Vandril"), style::Font::Callout, style::Tone::Accent, open);
    m_serverURL = style::label(QString(), style::Font::Caption2, style::Tone::Secondary, open);
    m_serverURL->setObjectName(QStringLiteral("serverURL"));
    for (QLabel* label : {title, m_serverURL}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    // One thing to a screen reader: the title is its name, and the address,
    // whole rather than cut to fit, its description.
    app::setDecorative(title);
    app::setDecorative(m_serverURL);
    content->addLayout(texts, 1);
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (!m_actions.openAppWindow)
            return;
        Q_EMIT dismissRequested();
        m_actions.openAppWindow->trigger();
    });
    row->addWidget(open, 1);
    row->addSpacing(4);

    auto* launch = new QWidget(m_nativeWindowRow);
    launch->setToolTip(tr("Open the Vandril window automatically when the app launches"));
    auto* launchColumn = new QVBoxLayout(launch);
    launchColumn->setContentsMargins(0, 0, 0, 0);
    launchColumn->setSpacing(2);
    m_openAtLaunch = new Switch(Switch::Size::Mini, launch);
    m_openAtLaunch->setObjectName(QStringLiteral("openAtLaunch"));
    m_openAtLaunch->setAccessibleName(tr("At launch"));
    m_openAtLaunch->setAccessibleDescription(launch->toolTip());
    QLabel* caption = style::label(tr("At launch"), style::Font::Tiny, style::Tone::Secondary, launch);
    launchColumn->addWidget(m_openAtLaunch, 0, Qt::AlignHCenter);
    launchColumn->addWidget(caption, 0, Qt::AlignHCenter);
    // trigger() flips a checkable action rather than setting it. If the action is already ticked
    // and the switch asks for on, triggering would turn it off, hence the comparison. The action's
    // changed signal then brings the new value back through render().
    connect(m_openAtLaunch, &Switch::toggleRequested, this, [this](bool wanted) {
        if (m_actions.openWindowAtLaunch && m_actions.openWindowAtLaunch->isChecked() != wanted)
            m_actions.openWindowAtLaunch->trigger();
    });
    row->addWidget(launch, 0, Qt::AlignVCenter);

    layout->addWidget(m_nativeWindowRow);
    m_nativeWindowRow->setVisible(m_actions.openAppWindow != nullptr);

    if (ActionRow* browser =
            rowFor(m_actions.openInBrowser, QStringLiteral("safari"), tr("Open in Web Browser"), true, web))
        layout->addWidget(browser);
    return web;
}

// Builds all three forms at once, stacked in one section; render() shows exactly one of them.
QWidget* MenuBarView::buildServiceSection()
{
    QWidget* service = section(this, 5);
    auto* layout = static_cast<QVBoxLayout*>(service->layout());

    m_installedForm = new QWidget(service);
    auto* installed = new QVBoxLayout(m_installedForm);
    installed->setContentsMargins(0, 0, 0, 0);
    installed->setSpacing(1);
    // One row, start or stop, whichever the service can take now.
    m_startStop = new ActionRow(
        QStringLiteral("play.circle"), tr("Start Service"), m_clock,
        [this] {
            // Chosen at the time of the click, by the same rule render() uses for the label and
            // icon. Keep the two in step, or the row would say one thing and do another.
            QAction* action = m_actions.stopService && m_actions.stopService->isVisible() ? m_actions.stopService
                                                                                          : m_actions.startService;
            if (action && action->isEnabled())
                action->trigger();
        },
        m_installedForm);
    installed->addWidget(m_startStop);
    // Stays null without an action. render() relies on this: a row that exists proves that its
    // action pointer was not null.
    m_viewLogs =
        rowFor(m_actions.viewLogs, QStringLiteral("doc.text.magnifyingglass"), tr("View Logs"), true, m_installedForm);
    if (m_viewLogs)
        installed->addWidget(m_viewLogs);
    m_uninstall = rowFor(m_actions.uninstallService, QStringLiteral("minus.circle"), tr("Uninstall Service"), false,
                         m_installedForm);
    if (m_uninstall) {
        m_uninstall->setDestructive(true);
        installed->addWidget(m_uninstall);
    }

    m_installingForm = new QWidget(service);
    auto* installing = new QVBoxLayout(m_installingForm);
    installing->setContentsMargins(14, 10, 14, 10);
    // Adding the label to the layout moves it from `service` to the form, so it is hidden together
    // with the form.
    installing->addWidget(
        style::label(tr("Installing service\u2026"), style::Font::Callout, style::Tone::Secondary, service));

    m_notInstalledForm = new QWidget(service);
    auto* notInstalled = new QVBoxLayout(m_notInstalledForm);
    notInstalled->setContentsMargins(0, 0, 0, 0);
    notInstalled->setSpacing(0);
    QLabel* missing = style::label(tr("Service not installed"), style::Font::Callout, style::Tone::Secondary, service);
    missing->setContentsMargins(14, 10, 14, 4);
    notInstalled->addWidget(missing);
    if (ActionRow* setUp = rowFor(m_actions.setUpService, QStringLiteral("gearshape"), tr("Set Up Service\u2026"), true,
                                  m_notInstalledForm)) {
        setUp->setAccent(true);
        notInstalled->addWidget(setUp);
    }

    layout->addWidget(m_installedForm);
    layout->addWidget(m_installingForm);
    layout->addWidget(m_notInstalledForm);
    return service;
}

QWidget* MenuBarView::buildStartAtLoginSection()
{
    auto* login = new QWidget(this);
    app::setAccessibleRole(login, QAccessible::Client);
    auto* row = new QHBoxLayout(login);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(11);
    auto* symbol = new SymbolView(QStringLiteral("arrow.clockwise.circle"), style::Tone::Secondary, 16, login);
    app::setDecorative(symbol);
    row->addWidget(symbol);
    row->addWidget(style::label(tr("Start at Login"), style::Font::Callout, style::Tone::Primary, login));
    row->addStretch(1);
    m_startAtLogin = new Switch(Switch::Size::Small, login);
    m_startAtLogin->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLogin->setAccessibleName(tr("Start at Login"));
    // The switch shows the controller's value; flipping it only asks.
    connect(m_startAtLogin, &Switch::toggleRequested, this, [this](bool wanted) {
        // As with the launch switch, the comparison keeps trigger() from undoing a value that
        // already matches.
        if (m_actions.startAtLogin && m_actions.startAtLogin->isChecked() != wanted)
            m_actions.startAtLogin->trigger();
    });
    row->addWidget(m_startAtLogin);
    return login;
}

// Safe to repeat: it derives everything afresh from m_state and the actions, and does not touch
// the port text.
void MenuBarView::render()
{
    m_header->showState(*m_state);

    // Set up stands for the service while there is none: while it cannot be
    // clicked, the install is under way.
    const bool setUpShown = m_actions.setUpService && m_actions.setUpService->isVisible();
    // The three forms exclude each other. Set up hidden or absent gives the installed form,
    // visible but disabled the installing one, visible and enabled the not-installed one.
    const bool setUpReady = setUpShown && m_actions.setUpService->isEnabled();
    m_installedForm->setVisible(!setUpShown);
    m_installingForm->setVisible(setUpShown && !setUpReady);
    m_notInstalledForm->setVisible(setUpReady);
    const bool stops = m_actions.stopService && m_actions.stopService->isVisible();
    QAction* startStop = stops ? m_actions.stopService : m_actions.startService;
    m_startStop->setIconName(stops ? QStringLiteral("stop.circle") : QStringLiteral("play.circle"));
    m_startStop->setLabel(stops ? tr("Stop Service") : tr("Start Service"));
    // An action that exists but is disabled counts as work under way. With no action at all the
    // row does not show as loading.
    m_startStop->setLoading(startStop && !startStop->isEnabled());
    if (m_viewLogs)
        m_viewLogs->setVisible(m_actions.viewLogs->isVisible());
    if (m_uninstall)
        m_uninstall->setVisible(m_actions.uninstallService->isVisible());

    // Setting the switch cannot loop back into a trigger, because the toggle handlers do nothing
    // when the wanted value equals the action's.
    if (m_actions.openWindowAtLaunch)
        m_openAtLaunch->setOn(m_actions.openWindowAtLaunch->isChecked());
    if (m_actions.startAtLogin)
        m_startAtLogin->setOn(m_actions.startAtLogin->isChecked());
}

void MenuBarView::focusFirstControl()
{
    // The focus chain is a ring through the whole window, so the walk ends on coming back to this
    // view and skips widgets outside it. isVisibleTo() asks whether a widget would show once the
    // view does, so this also works before the window is up. The policy is a bit test: StrongFocus
    // includes TabFocus, ClickFocus does not. If nothing qualifies, the focus stays where it was.
    for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && next->isVisibleTo(this) && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

void MenuBarView::setServerAddress(const QString& address)
{
    // Cut to 248 - 120 = 128 pixels, measured in the label's own font.
    m_serverURL->setText(m_serverURL->fontMetrics().elidedText(address, Qt::ElideRight, kWidth - 120));
    m_serverURL->setToolTip(address);
    // The label's parent is the "Open Vandril" button, so the full address becomes the description
    // of the button a screen reader stops at.
    if (QWidget* open = m_serverURL->parentWidget())
        open->setAccessibleDescription(address);
}

QString MenuBarView::draftPort() const
{
    return m_portSection->draft();
}

// Overwrites whatever is in the field with the port in m_state, so m_state must be up to date
// before the call.
void MenuBarView::refreshDraftPort()
{
    m_portSection->showPort(m_state->port);
}

void MenuBarView::showEvent(QShowEvent* event)
{
    // An entry typed but not submitted is dropped when the panel is shown again.
    refreshDraftPort();
    QWidget::showEvent(event);
}

void MenuBarView::keyPressEvent(QKeyEvent* event)
{
    // The rows step on with the arrows as a menu's entries do; the field
    // and the switches leave Up and Down to the panel, and so do not stop
    // a reader going down the list.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        // Moves as Tab and Shift+Tab would. The key is used up here even if the focus finds
        // nowhere to go.
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    // The base class ignores the key, which passes it to the parent widget; Escape gets to the
    // enclosing window this way.
    QWidget::keyPressEvent(event);
}

void MenuBarView::quit()
{
    if (m_actions.quit)
        m_actions.quit->trigger();
}

} // namespace vandril::menubar
