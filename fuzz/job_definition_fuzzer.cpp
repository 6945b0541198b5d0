// Feeds arbitrary bytes to the service manager's job reader as the contents
// of a job file: a definition or a failure with a message, never a crash.
#include "fuzz_support.h"

#include "supervisor/job_definition.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto loaded = launchctl::readJobDefinition(bytes, QStringLiteral("/fuzz.plist"));
    if (const auto* failure = std::get_if<launchctl::LoadFailure>(&loaded)) {
        fuzz::require(failure->code != 0 && !failure->message.isEmpty(), "a failure says why");
        return 0;
    }
    const auto& job = std::get<launchctl::JobDefinition>(loaded);
    fuzz::require(!job.label.isEmpty() && !job.program.isEmpty(), "a loaded job has a label and a program");
    fuzz::require(!job.arguments.isEmpty(), "a loaded job has its argv");
    (void)job.keepAlive.describe();
    return 0;
}
