#pragma once

#include <QString>

namespace vandril::updates {

// What the self-update facility asks of the application while it runs.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // Asked before every check, so a channel switch applies to the next one.
    [[nodiscard]] virtual QString feedURLString() const = 0;
    // The facility has installed an update and is about to restart the
    // application.
    virtual void updaterWillRelaunchApplication() = 0;
};

// The self-update facility, reduced to what the update controller uses.
// Implementations call their delegate on the main thread.
class Updater {
public:
    virtual ~Updater() = default;
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    [[nodiscard]] virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    // A check the user asked for: its outcome is always shown, "no update"
    // and failures included.
    virtual void checkForUpdates() = 0;
};

} // namespace vandril::updates
