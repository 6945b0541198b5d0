#include "supervisor/command_output.h"

#include <cstdio>

namespace vandril::launchctl {

namespace {

// Set while a CaptureOutput lives.
CapturedRun* g_capture = nullptr;

void writeTo(FILE* stream, const QString& text)
{
    if (g_capture) {
        (stream == stdout ? g_capture->standardOutput : g_capture->standardError) += text;
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

void printOut(const QString& text)
{
    writeTo(stdout, text);
}

void printErr(const QString& line)
{
    writeTo(stderr, line + QLatin1Char('\n'));
}

CaptureOutput::CaptureOutput(CapturedRun& run)
{
    g_capture = &run;
}

CaptureOutput::~CaptureOutput()
{
    g_capture = nullptr;
}

} // namespace vandril::launchctl
