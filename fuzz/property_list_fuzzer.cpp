// Feeds arbitrary bytes to the property-list reader. Besides memory and
// undefined-behaviour errors, what it reads must write as XML and read back
// the same, unless it holds text XML cannot carry or a date past 32 bits.
#include "fuzz_support.h"

#include "platform/property_list.h"

#include <cstddef>
#include <cstdint>

using namespace vandril;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<QVariant> tree = platform::readPropertyList(bytes);
    if (!tree)
        return 0;
    const Result<QByteArray> xml = platform::writeXmlPropertyList(tree.value());
    if (!xml)
        return 0;
    const Result<QVariant> back = platform::readPropertyList(xml.value());
    fuzz::require(back.ok(), "what we write reads back");
    fuzz::require(fuzz::sameAfterXml(tree.value(), back.value()), "what we write reads back the same");
    return 0;
}
