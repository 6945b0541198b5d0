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
};

// Writes to the system log: syslog on Linux.
class SystemLogger final : public Logger {
public:
    SystemLogger();
    void info(const QString& message) override;
    void error(const QString& message) override;
};

} // namespace vandril::platform
