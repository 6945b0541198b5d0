#pragma once

#include "supervisor/commands.h"

#include <QString>

namespace vandril::launchctl {

// Where the verbs' words go: the process's standard output and error, or,
// while a CaptureOutput lives, the run it holds (a caller that asked in its
// own process).
void printOut(const QString& text);
// `line` and a line feed.
void printErr(const QString& line);

class CaptureOutput {
public:
    explicit CaptureOutput(CapturedRun& run);
    ~CaptureOutput();
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;
};

} // namespace vandril::launchctl
