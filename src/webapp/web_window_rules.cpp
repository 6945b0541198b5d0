#include "webapp/web_window_rules.h"

#include "webapp/navigation_rules.h"

#include <QCoreApplication>

#include <array>

namespace vandril::webapp {
namespace {

// The steps a person expects from a browser, 25 % to 500 %.
constexpr std::array kZoomSteps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25,
                                1.5,  1.75, 2.0, 2.5,  3.0,  4.0, 5.0};
// Closer than this to a step counts as on it (the engine rounds).
constexpr double kStepTolerance = 0.005;

// Most file systems stop at 255 bytes; a little is left for " (12)".
constexpr qsizetype kMaxNameBytes = 240;

bool isBlank(const QUrl& url)
{
    return url.isEmpty() || (url.scheme().compare(QLatin1String("about"), Qt::CaseInsensitive) == 0);
}

QString truncatedToBytes(QString name)
{
    while (name.toUtf8().size() > kMaxNameBytes)
        name.chop(1);
    return name;
}

} // namespace

QString safeDownloadName(const QString& suggested)
{
    QString name;
    name.reserve(suggested.size());
    for (const QChar c : suggested) {
        // Both separators: a name from the page is never a path, whatever
        // system it was made on.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name.clear();
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            name.append(c);
    }
    name = name.trimmed();
    // A leading dot would hide the file, and ".." must never be a name.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = truncatedToBytes(name.trimmed());
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString freeDownloadName(const QString& name, const std::function<bool(const QString&)>& taken)
{
    if (!taken(name))
        return name;
    // "report.tar.gz" → "report (1).tar.gz": the suffix is everything after
    // the first dot that is not the name's first character.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString suffix = dot < 0 ? QString() : name.mid(dot);
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (!taken(candidate))
            return candidate;
    }
}

QString describeSource(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("blob")) {
        // blob:http://host:port/uuid: the page's own origin made it.
        const QUrl inner(url.path());
        return inner.host().isEmpty() ? QStringLiteral("blob:") : QStringLiteral("blob:%1://%2").arg(inner.scheme(), inner.host());
    }
    if (url.host().isEmpty())
        return scheme + QLatin1Char(':');
    return QStringLiteral("%1://%2").arg(scheme, url.host());
}

PopupAction decidePopup(const QUrl& target, const QUrl& hostURL)
{
    if (isBlank(target))
        return PopupAction::Wait;
    const QString scheme = target.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (web)
        return decideNavigation(target, hostURL) == NavigationDecision::Allow ? PopupAction::OpenAppWindow
                                                                               : PopupAction::HandToSystem;
    if (decideNavigation(target, hostURL) == NavigationDecision::HandToSystem)
        return PopupAction::HandToSystem;
    return PopupAction::Discard;
}

QString windowTitleFor(const QString& pageTitle, const QUrl& pageURL)
{
    const QString title = pageTitle.simplified();
    const QString app = QStringLiteral("Vandril");
    // A page named like the app needs no second name.
    if (title.isEmpty() || title == app)
        return app;
    // Without a <title> the engine names the page by its address, with or
    // without the scheme.
    const QString withoutScheme = pageURL.toString(QUrl::RemoveScheme).mid(2);
    if (!pageURL.isEmpty()
        && (title == pageURL.toString() || title == pageURL.toDisplayString() || title == withoutScheme
            || title == pageURL.toString(QUrl::StripTrailingSlash) || isBlank(QUrl(title))))
        return app;
    return QCoreApplication::translate("vandril::webapp", "%1 \u2014 %2", "page title, application name")
        .arg(title, app);
}

bool isLeaveQuestion(const QString& message)
{
    // The engine's own words, in the engine's translation.
    return message
        == QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that you made may not be "
                                       "saved.");
}

PageQuestion pageQuestion(bool leaving, const QString& pageTitle, const QUrl& pageURL, const QString& message)
{
    // The page's own title, if it has one worth the name.
    const QString windowTitle = windowTitleFor(pageTitle, pageURL);
    const QString app = QStringLiteral("Vandril");
    const QString named = windowTitle == app ? QString() : pageTitle.simplified();
    if (!leaving)
        return {windowTitle, message, {}, {}};
    PageQuestion question;
    question.title = QCoreApplication::translate("vandril::webapp", "Leave page?");
    question.text = named.isEmpty()
        ? QCoreApplication::translate("vandril::webapp", "Changes you made may not be saved.")
        : QCoreApplication::translate("vandril::webapp", "Changes you made in \u201c%1\u201d may not be saved.")
              .arg(named);
    question.acceptLabel = QCoreApplication::translate("vandril::webapp", "Leave");
    question.rejectLabel = QCoreApplication::translate("vandril::webapp", "Stay");
    return question;
}

double zoomAfter(double current, ZoomChange change)
{
    switch (change) {
    case ZoomChange::Reset:
        return 1.0;
    case ZoomChange::In:
        for (const double step : kZoomSteps) {
            if (step > current + kStepTolerance)
                return step;
        }
        return kZoomSteps.back();
    case ZoomChange::Out:
        for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
            if (*it < current - kStepTolerance)
                return *it;
        }
        return kZoomSteps.front();
    }
    return 1.0;
}

QString zoomPreferenceKey(const QUrl& server)
{
    const int port = server.port(server.scheme().toLower() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("vandril.zoom.%1:%2").arg(server.host().toLower()).arg(port);
}

std::optional<WindowCommand> commandForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag says where the key is, not what it means.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_F5 && mods == Qt::NoModifier)
        return WindowCommand::Reload;
    const bool control = mods == Qt::ControlModifier;
    // Ctrl+plus is Ctrl+Shift+= on most layouts, and Ctrl+= means the same.
    const bool controlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_R:
        return control ? std::optional(WindowCommand::Reload) : std::nullopt;
    case Qt::Key_F:
        return control ? std::optional(WindowCommand::Find) : std::nullopt;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return control || controlShift ? std::optional(WindowCommand::ZoomIn) : std::nullopt;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return control || controlShift ? std::optional(WindowCommand::ZoomOut) : std::nullopt;
    case Qt::Key_0:
        return control ? std::optional(WindowCommand::ZoomReset) : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace vandril::webapp
