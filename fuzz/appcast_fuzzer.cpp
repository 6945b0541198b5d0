// Feeds arbitrary bytes to the update-feed reader as the feed server's body.
// What it answers must be a release the rest of the check can use.
#include "fuzz_support.h"

#include "updates/appcast.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Not copied: the reader sees exactly libFuzzer's buffer, so a read one
    // past the end is caught rather than landing on a copy's terminator.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<updates::AppcastItem> newest = updates::newestAppcastItem(bytes);
    if (!newest) {
        fuzz::require(!newest.error().message.isEmpty(), "a failure says why");
        return 0;
    }
    const updates::AppcastItem& item = newest.value();
    fuzz::require(!item.version.isEmpty() && !item.shortVersion.isEmpty(), "a release has a version");
    fuzz::require(updates::compareVersions(item.version, item.version) == 0, "a version equals itself");
    const QString scheme = item.link.scheme();
    fuzz::require(item.link.isEmpty() || scheme == QLatin1String("https") || scheme == QLatin1String("http"),
                  "only web links reach the user");
    return 0;
}
