#pragma once

#include "webapp/downloads.h"

#include <QString>

#include <memory>

class QWebEngineProfile;

namespace vandril::webapp {

// The web engine's storage for the server's pages, kept in `folder` so that
// a login to the web interface survives closing the window and restarting
// the application. What its pages download is saved by the app, never
// handed to another program. Must outlive every page made with it.
class WebAppProfile final {
public:
    WebAppProfile(const QString& folder, DownloadEnvironment downloads);
    ~WebAppProfile();
    Q_DISABLE_COPY_MOVE(WebAppProfile)

    [[nodiscard]] QWebEngineProfile* profile() const { return m_profile.get(); }
    [[nodiscard]] DownloadSaver& downloads() const { return *m_downloads; }

    static constexpr QLatin1StringView kStorageName{"Vandril"};

private:
    QString m_engineFolder;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<DownloadSaver> m_downloads;
};

} // namespace vandril::webapp
