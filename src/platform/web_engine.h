#pragma once

namespace vandril::platform {

// Prepares the process for the embedded web engine; must run before the
// application object is created. The engine's sandbox stays on unless it
// cannot run at all (as root), and then it is turned off for that case only,
// with one line on standard error.
void prepareWebEngine();

// Lets screen readers see into the pages: the engine keeps them out of the
// accessibility tree on Linux unless asked. A choice the user made in the
// environment stands. Part of prepareWebEngine().
void exposePagesToAssistiveTechnology();

} // namespace vandril::platform
