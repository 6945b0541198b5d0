#include "platform/open_url.h"

#include <QDesktopServices>

namespace vandril::platform {

// QDesktopServices goes through xdg-open (or the desktop portal), which
// knows the user's default browser and the handlers for mailto: and tel:.
void openURLWithSystem(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace vandril::platform
