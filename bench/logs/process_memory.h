#pragma once

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"), or -1 when
// it cannot be read.
[[nodiscard]] long statusKilobytes(const char* key);
