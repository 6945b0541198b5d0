#include "menubar/menu_bar_view.h"

#include "menubar/action_row.h"
#include "menubar/panel_rules.h"
#include "menubar/panel_style.h"
#include "menubar/panel_widgets.h"
#include "service/service_controller.h"

#include "platform/decimal_integer.h"
#include "platform/detach.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vandril::menubar {

using platform::detach;

namespace {

// Width left for the header's text column: the panel less its padding, the
// icon and the spacing after it.
constexpr int kHeaderTextWidth = MenuBarView::kWidth - 2 * 14 - 28 - 11;

QLabel* makeLabel(const QString& text, style::Font font, style::Tone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font(font, parent));
    // Inside a button a label would take the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style::colour(tone, parent));
    label->setPalette(palette);
    return label;
}

// A button whose content is an arbitrary layout, clickable over its whole
// rectangle, with the rows' hover highlight.
class PlainButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        style::paintHoverHighlight(this, isDown(), 5, 0);
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

QWidget* section(QWidget* parent, int vertical)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, vertical, 0, vertical);
    layout->setSpacing(1);
    return widget;
}

} // namespace

MenuBarView::MenuBarView(service::ServiceController& controller, PanelActions actions, platform::Clock& clock,
                         MenuBarEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_actions(actions)
    , m_clock(clock)
    , m_env(std::move(environment))
{
    m_lastErrorSeen = m_controller.state().lastError;
    m_portSeen = m_controller.state().port;
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QWidget*> sections{
        buildHeader(),
        buildWebSection(),
        buildPortSection(),
        buildServiceSection(),
        buildStartAtLoginSection(),
    };
    if (ActionRow* updates = rowFor(m_actions.checkForUpdates, QStringLiteral("arrow.down.circle"),
                                    QStringLiteral("Check for Updates\u2026"), true, this))
        sections.append(updates);
    if (ActionRow* quit = rowFor(m_actions.quit, QStringLiteral("xmark.circle"), QStringLiteral("Quit"), false, this))
        sections.append(quit);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0)
            column->addWidget(new Divider(this));
        column->addWidget(sections.at(i));
    }
    column->addSpacing(4);

    connect(&m_controller, &service::ServiceController::stateChanged, this, [this](const service::ServiceState& state) {
        render();
        // A port that was not taken must not stay in the field as if it were;
        // a new port replaces the one shown.
        if ((!state.lastError.isEmpty() && state.lastError != m_lastErrorSeen) || state.port != m_portSeen)
            refreshDraftPort();
        m_lastErrorSeen = state.lastError;
        m_portSeen = state.port;
    });
    for (QAction* action : {m_actions.openAppWindow, m_actions.openWindowAtLaunch, m_actions.openInBrowser,
                            m_actions.viewLogs, m_actions.startService, m_actions.stopService, m_actions.setUpService,
                            m_actions.uninstallService, m_actions.startAtLogin, m_actions.checkForUpdates,
                            m_actions.quit}) {
        if (action)
            connect(action, &QAction::changed, this, [this] { render(); });
    }
    render();
}

ActionRow* MenuBarView::rowFor(QAction* action, const QString& icon, const QString& label, bool dismisses,
                               QWidget* parent)
{
    if (!action)
        return nullptr;
    return new ActionRow(icon, label, m_clock, [this, action = QPointer<QAction>(action), dismisses] {
        if (!action || !action->isEnabled())
            return;
        if (dismisses)
            Q_EMIT dismissRequested();
        action->trigger();
    }, parent);
}

MenuBarView::~MenuBarView() = default;

QWidget* MenuBarView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 13, 14, 13);
    row->setSpacing(11);

    m_appIcon = new QLabel(header);
    m_appIcon->setObjectName(QStringLiteral("appIcon"));
    m_appIcon->setFixedSize(28, 28);
    // A template image is drawn in the text colour, whatever the artwork's
    // own; the application's full-colour mark as it is.
    m_appIcon->setPixmap(m_env.appIcon.isMask()
                             ? style::tinted(m_env.appIcon, {28, 28}, devicePixelRatioF(),
                                             style::colour(style::Tone::Primary, this))
                             : m_env.appIcon.pixmap(QSize(28, 28), devicePixelRatioF()));
    row->addWidget(m_appIcon, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(makeLabel(QStringLiteral("Vandril"), style::Font::BodySemibold, style::Tone::Primary, header));
    const auto& bundle = m_controller.bundle();
    m_versionLine = makeLabel(versionLine(bundle.shortVersion, bundle.version), style::Font::Caption,
                              style::Tone::Tertiary, header);
    m_versionLine->setObjectName(QStringLiteral("versionLine"));
    // Which manager runs the server matters when the user reaches for the
    // system's own tools; the line itself stays the version.
    if (const service::ServiceManagerPointer& manager = m_controller.serviceManager())
        m_versionLine->setToolTip(QStringLiteral("Service manager: ") + manager->name());
    text->addWidget(m_versionLine);

    auto* status = new QHBoxLayout;
    status->setSpacing(5);
    m_statusDot = new StatusDot(header);
    m_statusDot->setObjectName(QStringLiteral("statusDot"));
    m_statusText = makeLabel(QString(), style::Font::Caption, style::Tone::Secondary, header);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    status->addWidget(m_statusDot, 0, Qt::AlignVCenter);
    status->addWidget(m_statusText, 1);
    text->addLayout(status);

    m_lastError = makeLabel(QString(), style::Font::Caption2, style::Tone::Red, header);
    m_lastError->setObjectName(QStringLiteral("lastError"));
    m_lastError->setFixedWidth(kHeaderTextWidth);
    text->addWidget(m_lastError);

    m_settingsError = makeLabel(QString(), style::Font::Caption2, style::Tone::Red, header);
    m_settingsError->setObjectName(QStringLiteral("settingsError"));
    m_settingsError->setFixedWidth(kHeaderTextWidth);
    text->addWidget(m_settingsError);

    row->addLayout(text);
    row->addStretch(1);
    return header;
}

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
    open->setObjectName(QStringLiteral("Open Vandril"));
    open->setCursor(Qt::PointingHandCursor);
    auto* content = new QHBoxLayout(open);
    content->setContentsMargins(14, 9, 0, 9);
    content->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("macwindow"), style::Tone::Accent, 16, open);
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = makeLabel(QStringLiteral("Open Vandril"), style::Font::Callout, style::Tone::Accent, open);
    m_serverURL = makeLabel(QString(), style::Font::Caption2, style::Tone::Secondary, open);
    m_serverURL->setObjectName(QStringLiteral("serverURL"));
    for (QLabel* label : {title, m_serverURL}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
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
    launch->setToolTip(QStringLiteral("Open the Vandril window automatically when the app launches"));
    auto* launchColumn = new QVBoxLayout(launch);
    launchColumn->setContentsMargins(0, 0, 0, 0);
    launchColumn->setSpacing(2);
    m_openAtLaunch = new Switch(Switch::Size::Mini, launch);
    m_openAtLaunch->setObjectName(QStringLiteral("openAtLaunch"));
    m_openAtLaunch->setAccessibleName(QStringLiteral("At launch"));
    QLabel* caption = makeLabel(QStringLiteral("At launch"), style::Font::Tiny, style::Tone::Secondary, launch);
    launchColumn->addWidget(m_openAtLaunch, 0, Qt::AlignHCenter);
    launchColumn->addWidget(caption, 0, Qt::AlignHCenter);
    connect(m_openAtLaunch, &Switch::toggleRequested, this, [this](bool wanted) {
        if (m_actions.openWindowAtLaunch && m_actions.openWindowAtLaunch->isChecked() != wanted)
            m_actions.openWindowAtLaunch->trigger();
    });
    row->addWidget(launch, 0, Qt::AlignVCenter);

    layout->addWidget(m_nativeWindowRow);
    m_nativeWindowRow->setVisible(m_actions.openAppWindow != nullptr);

    if (ActionRow* browser = rowFor(m_actions.openInBrowser, QStringLiteral("safari"),
                                    QStringLiteral("Open in Web Browser"), true, web))
        layout->addWidget(browser);
    return web;
}

QWidget* MenuBarView::buildPortSection()
{
    auto* port = new QWidget(this);
    auto* row = new QHBoxLayout(port);
    row->setContentsMargins(14, 9, 14, 9);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("network"), style::Tone::Secondary, 16, port));
    row->addWidget(makeLabel(QStringLiteral("HTTP Port"), style::Font::Callout, style::Tone::Primary, port));
    row->addStretch(1);
    m_portField = new QLineEdit(port);
    m_portField->setObjectName(QStringLiteral("portField"));
    m_portField->setPlaceholderText(QString(service::kDefaultPortText));
    m_portField->setFixedWidth(64);
    m_portField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_portField->setFont(style::font(style::Font::Callout, this));
    m_portField->setAccessibleName(QStringLiteral("HTTP Port"));
    // Only Return commits; typing, leaving the field and closing do not.
    connect(m_portField, &QLineEdit::returnPressed, this, [this] { submitPort(); });
    row->addWidget(m_portField);
    return port;
}

QWidget* MenuBarView::buildServiceSection()
{
    QWidget* service = section(this, 5);
    auto* layout = static_cast<QVBoxLayout*>(service->layout());

    m_installedForm = new QWidget(service);
    auto* installed = new QVBoxLayout(m_installedForm);
    installed->setContentsMargins(0, 0, 0, 0);
    installed->setSpacing(1);
    // One row, start or stop, whichever the service can take now.
    m_startStop = new ActionRow(QStringLiteral("play.circle"), QStringLiteral("Start Service"), m_clock, [this] {
        QAction* action = m_actions.stopService && m_actions.stopService->isVisible() ? m_actions.stopService
                                                                                       : m_actions.startService;
        if (action && action->isEnabled())
            action->trigger();
    }, m_installedForm);
    installed->addWidget(m_startStop);
    m_viewLogs = rowFor(m_actions.viewLogs, QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("View Logs"),
                        true, m_installedForm);
    if (m_viewLogs)
        installed->addWidget(m_viewLogs);
    m_uninstall = rowFor(m_actions.uninstallService, QStringLiteral("minus.circle"), QStringLiteral("Uninstall Service"),
                         false, m_installedForm);
    if (m_uninstall) {
        m_uninstall->setDestructive(true);
        installed->addWidget(m_uninstall);
    }

    m_installingForm = new QWidget(service);
    auto* installing = new QVBoxLayout(m_installingForm);
    installing->setContentsMargins(14, 10, 14, 10);
    installing->addWidget(
        makeLabel(QStringLiteral("Installing service\u2026"), style::Font::Callout, style::Tone::Secondary, service));

    m_notInstalledForm = new QWidget(service);
    auto* notInstalled = new QVBoxLayout(m_notInstalledForm);
    notInstalled->setContentsMargins(0, 0, 0, 0);
    notInstalled->setSpacing(0);
    QLabel* missing =
        makeLabel(QStringLiteral("Service not installed"), style::Font::Callout, style::Tone::Secondary, service);
    missing->setContentsMargins(14, 10, 14, 4);
    notInstalled->addWidget(missing);
    if (ActionRow* setUp = rowFor(m_actions.setUpService, QStringLiteral("gearshape"),
                                  QStringLiteral("Set Up Service\u2026"), true, m_notInstalledForm)) {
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
    auto* row = new QHBoxLayout(login);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(11);
    row->addWidget(new SymbolView(QStringLiteral("arrow.clockwise.circle"), style::Tone::Secondary, 16, login));
    row->addWidget(makeLabel(QStringLiteral("Start at Login"), style::Font::Callout, style::Tone::Primary, login));
    row->addStretch(1);
    m_startAtLogin = new Switch(Switch::Size::Small, login);
    m_startAtLogin->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLogin->setAccessibleName(QStringLiteral("Start at Login"));
    // The switch shows the controller's value; flipping it only asks.
    connect(m_startAtLogin, &Switch::toggleRequested, this, [this](bool wanted) {
        if (m_actions.startAtLogin && m_actions.startAtLogin->isChecked() != wanted)
            m_actions.startAtLogin->trigger();
    });
    row->addWidget(m_startAtLogin);
    return login;
}

void MenuBarView::render()
{
    const service::ServiceState& state = m_controller.state();
    const StatusLine status = statusLine(state);
    m_statusText->setText(status.text);
    m_statusDot->setColour(style::statusColour(status.colour, this));

    const QString& error = state.lastError;
    m_lastError->setText(cutToLines(error, m_lastError->font(), kHeaderTextWidth, 2, m_lastError));
    m_lastError->setToolTip(error);
    m_lastError->setVisible(!error.isEmpty());
    const QString& settingsError = state.settingsError;
    m_settingsError->setText(cutToLines(settingsError, m_settingsError->font(), kHeaderTextWidth, 2, m_settingsError));
    m_settingsError->setToolTip(settingsError);
    m_settingsError->setVisible(!settingsError.isEmpty());

    // Set up stands for the service while there is none: while it cannot be
    // clicked, the install is under way.
    const bool setUpShown = m_actions.setUpService && m_actions.setUpService->isVisible();
    const bool setUpReady = setUpShown && m_actions.setUpService->isEnabled();
    m_installedForm->setVisible(!setUpShown);
    m_installingForm->setVisible(setUpShown && !setUpReady);
    m_notInstalledForm->setVisible(setUpReady);
    const bool stops = m_actions.stopService && m_actions.stopService->isVisible();
    QAction* startStop = stops ? m_actions.stopService : m_actions.startService;
    m_startStop->setIconName(stops ? QStringLiteral("stop.circle") : QStringLiteral("play.circle"));
    m_startStop->setLabel(stops ? QStringLiteral("Stop Service") : QStringLiteral("Start Service"));
    m_startStop->setLoading(startStop && !startStop->isEnabled());
    if (m_viewLogs)
        m_viewLogs->setVisible(m_actions.viewLogs->isVisible());
    if (m_uninstall)
        m_uninstall->setVisible(m_actions.uninstallService->isVisible());

    if (m_actions.openWindowAtLaunch)
        m_openAtLaunch->setOn(m_actions.openWindowAtLaunch->isChecked());
    if (m_actions.startAtLogin)
        m_startAtLogin->setOn(m_actions.startAtLogin->isChecked());
}

void MenuBarView::setServerAddress(const QString& address)
{
    m_serverURL->setText(m_serverURL->fontMetrics().elidedText(address, Qt::ElideRight, kWidth - 120));
    m_serverURL->setToolTip(address);
}

QString MenuBarView::draftPort() const
{
    return m_portField->text();
}

void MenuBarView::refreshDraftPort()
{
    m_portField->setText(QString::number(m_controller.launchAgentPort()));
}

void MenuBarView::showEvent(QShowEvent* event)
{
    refreshDraftPort();
    QWidget::showEvent(event);
}

void MenuBarView::submitPort()
{
    const auto value = platform::parseDecimalInteger(m_portField->text());
    if (!value || !isPortInRange(*value)) {
        refreshDraftPort();
        return;
    }
    const int port = static_cast<int>(*value);
    // Queued, so the Return returns before the change takes its first step,
    // and the change outlives the panel.
    QPointer<service::ServiceController> controller(&m_controller);
    QMetaObject::invokeMethod(
        &m_controller,
        [controller, port] {
            if (controller)
                detach(controller->changePort(port));
        },
        Qt::QueuedConnection);
}

void MenuBarView::quit()
{
    if (m_actions.quit)
        m_actions.quit->trigger();
}

} // namespace vandril::menubar
