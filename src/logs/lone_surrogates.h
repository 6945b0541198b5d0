#pragma once

#include <cstddef>

namespace vandril::logs {

// The fast JSON reader rejects lone surrogate escapes ("\\ud800"), which the
// server's writer emits for broken strings. Rewriting each in place to
// "\\uFFFD", the same length, makes it read them as the server's own reader
// does; a high and low pair stays as it is.
void mendLoneSurrogates(char* data, std::size_t length);

} // namespace vandril::logs
