#pragma once

#include <QString>

namespace vandril::platform {

// The application's one log channel (subsystem "com.vandril.app", category
// "ServiceController"). Every message goes out verbatim; nothing is redacted
// because the operations never log secrets.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void info(const QString& message) = 0;
    virtual void error(const QString& message) = 0;
    // Detail only someone tracing a problem wants (what a page said on its
    // console); a logger that keeps no such level drops it.
    virtual void debug(const QString& message) { (void)message; }
};

// Writes to the system log: syslog on Linux.
class SystemLogger final : public Logger {
public:
    SystemLogger();
    void info(const QString& message) override;
    void error(const QString& message) override;
    void debug(const QString& message) override;
};

} // namespace vandril::platform
