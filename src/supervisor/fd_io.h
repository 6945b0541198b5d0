#pragma once

#include <cstddef>

namespace vandril::launchctl {

// Writes all of `size` bytes, retrying interrupted and short writes. False
// when the descriptor stopped taking them.
bool writeAll(int fd, const void* data, std::size_t size);

// Reads exactly `size` bytes; returns how many arrived before end of file.
[[nodiscard]] std::size_t readAll(int fd, void* data, std::size_t size);

} // namespace vandril::launchctl
