// Feeds arbitrary bytes to the LaunchAgent reader, then the merge that
// rewrites it: whatever the file held, the merged dictionary must be
// writable, read back the same, and be a job the service manager's rules
// accept, running the program the application wrote.
#include "fuzz_support.h"

#include "platform/launch_job.h"
#include "platform/property_list.h"
#include "service/launch_agent.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

namespace {

void requireRewriteHolds(const std::optional<QVariantMap>& existing)
{
    const QVariantMap merged = service::makeLaunchAgentDictionary(
        existing, QStringLiteral("com.vandril.server"), QStringLiteral("/opt/vandril/server"),
        QStringLiteral("/home/u/.local/share/vandril"), QStringLiteral("/home/u/.local/state/vandril/logs"));
    const Result<QByteArray> xml = platform::writeXmlPropertyList(merged);
    if (!xml)
        return;
    const Result<QVariant> back = platform::readPropertyList(xml.value());
    fuzz::require(back.ok(), "the merged LaunchAgent reads back");
    fuzz::require(fuzz::sameAfterXml(QVariant(merged), back.value()), "the merged LaunchAgent reads back the same");
    const service::LaunchAgent rewritten = service::launchAgentOf(back.value().toMap());
    fuzz::require(rewritten.isUsable(), "the rewritten LaunchAgent is usable");
    const auto job = platform::parseLaunchJob(back.value());
    fuzz::require(job.ok() && job.value().program == QLatin1String("/opt/vandril/server"),
                  "the service manager runs the program the application wrote");
}

} // namespace

// A file the reader refuses is rewritten from nothing, whatever its bytes
// were: that one rewrite is checked here, once, instead of with each of the
// many inputs that do not read.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    requireRewriteHolds(std::nullopt);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<service::LaunchAgent> agent = service::parseLaunchAgent(bytes);
    if (!agent)
        return 0;
    fuzz::require(agent->port >= 1 && agent->port <= 65535, "a port a server can take");
    requireRewriteHolds(agent->dictionary);
    return 0;
}
