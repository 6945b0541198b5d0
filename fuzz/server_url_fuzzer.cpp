// Feeds arbitrary text to the check of the server address the user types.
// An address it accepts must be one the update trigger can be built from.
#include "fuzz_support.h"

#include "service/service_controller.h"
#include "updates/update_controller.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!service::ServiceController::isValidServerURL(text))
        return 0;
    // The check ignores spaces and tabs around the address, nothing else.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    const QUrl url(text.sliced(begin, end - begin), QUrl::StrictMode);
    fuzz::require(url.isValid() && !url.host().isEmpty(), "an accepted address has a host");
    const QString scheme = url.scheme().toLower();
    fuzz::require(scheme == QLatin1String("http") || scheme == QLatin1String("https"), "an accepted address is http(s)");
    (void)updates::triggerURL(url);
    return 0;
}
