#pragma once

#include "webapp/web_app_page.h"

#include <QString>

#include <memory>

class QWebEngineProfile;

namespace vandril::webapp {

// The web engine's storage for the server's pages, kept in `folder` so that
// a login to the web interface survives closing the window and restarting
// the application. Downloads, and content the engine cannot show, go to the
// desktop instead. Must outlive every page made with it.
class WebAppProfile final {
public:
    WebAppProfile(const QString& folder, OpenURL openURL);
    ~WebAppProfile();
    Q_DISABLE_COPY_MOVE(WebAppProfile)

    [[nodiscard]] QWebEngineProfile* profile() const { return m_profile.get(); }

    static constexpr QLatin1StringView kStorageName{"Vandril"};

private:
    std::unique_ptr<QWebEngineProfile> m_profile;
};

} // namespace vandril::webapp
