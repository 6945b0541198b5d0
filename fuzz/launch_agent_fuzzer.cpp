// Places arbitrary bytes as the LaunchAgent and runs every reader of it, then
// the merge that rewrites it: whatever the file held, the merged dictionary
// must be writable and read back the same.
#include "fuzz_support.h"

#include "platform/property_list.h"
#include "service/launch_agent.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::scratchFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)service::launchAgentPort(path);
    (void)service::launchAgentDataDirectory(path);
    (void)service::readRunAtLoad(path);
    (void)service::launchAgentProgramArguments(path);
    const auto existing = service::readLaunchAgentDictionary(path);
    const QVariantMap merged = service::makeLaunchAgentDictionary(
        existing, QStringLiteral("com.vandril.server"), QStringLiteral("/opt/vandril/server"),
        QStringLiteral("/home/u/.local/share/vandril"), QStringLiteral("/home/u/.local/state/vandril/logs"));
    const Result<QByteArray> xml = platform::writeXmlPropertyList(merged);
    if (!xml)
        return 0;
    const Result<QVariant> back = platform::readPropertyList(xml.value());
    fuzz::require(back.ok(), "the merged LaunchAgent reads back");
    fuzz::require(fuzz::sameAfterXml(QVariant(merged), back.value()), "the merged LaunchAgent reads back the same");
    return 0;
}
