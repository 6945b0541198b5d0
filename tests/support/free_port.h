#pragma once

#include <QtGlobal>

namespace vandril::test {

// A loopback port nothing listens on at the moment of asking. Another
// program may take it before the caller does; tests that start a server on
// it tolerate that as any user's machine would.
[[nodiscard]] quint16 freePort();

} // namespace vandril::test
