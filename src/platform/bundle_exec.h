#pragma once

// Replacing this process with another program of the same bundle, before any
// Qt object exists (so plain C strings).
namespace vandril::platform {

// Runs the program at `bundleRelative` (e.g. "libexec/vandril-companion") of
// the bundle this executable's folder belongs to, with this process's
// arguments, in this process. Returns only when it cannot, after saying why on
// standard error; the answer is then the exit status to use.
int execInBundle(const char* bundleRelative, char** argv);

} // namespace vandril::platform
