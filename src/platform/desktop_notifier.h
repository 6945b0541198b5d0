#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace vandril::platform {

// One notice for the desktop's notification service.
struct DesktopNotice {
    QString summary;
    // Plain text; the notifier escapes it for services that read markup.
    QString body;
    // (key, label) in the order shown. The key "default" is the click on the
    // notice itself; most services show no button for it.
    QList<std::pair<QString, QString>> actions;
};

// Sends notices to the desktop and reports which of their actions the user
// chose. Only the actions of notices this notifier sent, and that are still
// open, are reported.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when no notification service took the notice: the caller falls
    // back to its own way of telling.
    virtual QCoro::Task<bool> notify(DesktopNotice notice) = 0;

Q_SIGNALS:
    void actionInvoked(const QString& key);
};

// The application's icon on its notices.
struct NoticeIcon {
    // The icon's name in the desktop's icon theme, where the package puts it.
    QString themeName;
    // The picture itself, sent when the theme lacks the name (the
    // application runs from its bundle): a name the service cannot find
    // shows as a broken image.
    QImage image;
    // Asked at every notice: a package installed meanwhile brings the name.
    std::function<bool(const QString&)> themeHas;
};

// What a notice carries of the icon: the theme's name when the theme has it,
// else no name and the picture as the "image-data" hint.
struct NoticeIconFields {
    QString appIcon;
    QVariant imageData;
};
[[nodiscard]] NoticeIconFields noticeIconFields(const NoticeIcon& icon);

// The freedesktop notification service (org.freedesktop.Notifications) on a
// session bus. Notices carry the application's icon and desktop entry and
// close by the service's own rules.
class FreedesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    // `desktopEntry` is the desktop file's name without ".desktop". An icon
    // without `themeHas` is looked up in the application's icon theme.
    FreedesktopNotifier(QDBusConnection bus, NoticeIcon appIcon, QString desktopEntry, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(FreedesktopNotifier)

    QCoro::Task<bool> notify(DesktopNotice notice) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    NoticeIcon m_appIcon;
    QString m_desktopEntry;
    QSet<uint> m_open;
};

} // namespace vandril::platform
