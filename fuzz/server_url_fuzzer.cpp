// Feeds arbitrary text to the check of the server address the user types.
// An address it accepts must be one the update trigger can be built from.
#include "fuzz_support.h"

#include "service/server_url.h"
#include "updates/update_controller.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!service::isValidServerURL(text))
        return 0;
    // The address the application then opens: the same text, trimmed.
    const QUrl url = service::serverURLOrDefault(text);
    fuzz::require(url.isValid() && !url.host().isEmpty(), "an accepted address has a host");
    const QString scheme = url.scheme().toLower();
    fuzz::require(scheme == QLatin1String("http") || scheme == QLatin1String("https"), "an accepted address is http(s)");
    (void)updates::triggerURL(url);
    return 0;
}
