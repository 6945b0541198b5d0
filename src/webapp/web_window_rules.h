#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Decisions of the web-app window that a browser makes for its user, kept
// free of the web engine: where a download is saved, what becomes of a
// window the page opens, the title, zoom steps and which keys are the
// window's own.
namespace vandril::webapp {

// A file name the page proposes, made safe to create in a folder of the
// user's: no folders, no leading dots, no control characters; "download"
// when nothing is left.
[[nodiscard]] QString safeDownloadName(const QString& suggested);

// `name`, or "name (1).ext", "name (2).ext"… the first that `taken` says is
// free: a file already there is never silently replaced.
[[nodiscard]] QString freeDownloadName(const QString& name, const std::function<bool(const QString&)>& taken);

// What a log may say about where something came from: the scheme and host
// only, never the path, query or a data: URL's content.
[[nodiscard]] QString describeSource(const QUrl& url);

enum class PopupAction {
    // A window of the app, with the opener's profile.
    OpenAppWindow,
    // The system browser, as for a link; no window of the app.
    HandToSystem,
    // about:blank, or nothing yet: the page decides with its first real
    // navigation.
    Wait,
    // Nothing anywhere (data:, blob:, file: and the like have no business
    // outside the page that made them).
    Discard,
};

// A window the page opens with `target`, or a popup that was waiting and
// now navigates to it.
[[nodiscard]] PopupAction decidePopup(const QUrl& target, const QUrl& hostURL);

// "Page title — Vandril", or "Vandril" while the page has no title of its
// own (the engine reports the address as the title then).
[[nodiscard]] QString windowTitleFor(const QString& pageTitle, const QUrl& pageURL);

// A question the page puts to its user, as the app's dialog asks it.
struct PageQuestion {
    QString title;
    QString text;
    // Empty: the usual OK and Cancel.
    QString acceptLabel;
    QString rejectLabel;
};

// Whether `message` is the engine's own "leave this page?" question, asked
// when a page with unsaved work would go, rather than the page's confirm().
[[nodiscard]] bool isLeaveQuestion(const QString& message);

// The dialog for the engine's leave question (`leaving`) or the page's own
// confirm(`message`), on the page titled `pageTitle` at `pageURL`: named
// after the page, never after its address.
[[nodiscard]] PageQuestion pageQuestion(bool leaving, const QString& pageTitle, const QUrl& pageURL,
                                        const QString& message);

enum class ZoomChange { In, Out, Reset };

inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;

// The next of the usual zoom steps from `current` (which may lie between
// steps, after a pinch or Ctrl+wheel); Reset is 100 %.
[[nodiscard]] double zoomAfter(double current, ZoomChange change);

// The preference key the zoom of `server` is kept under: one per host and
// port, so two servers on one machine keep their own.
[[nodiscard]] QString zoomPreferenceKey(const QUrl& server);

enum class WindowCommand { Reload, ZoomIn, ZoomOut, ZoomReset, Find };

// The keys the window acts on once the page has let them pass; `key` and
// `modifiers` as a QKeyEvent reports them.
[[nodiscard]] std::optional<WindowCommand> commandForKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace vandril::webapp
