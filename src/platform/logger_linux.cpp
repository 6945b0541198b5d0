/*
 * Sends messages to syslog as UTF-8, under an identity the constructor sets for the whole process.
 */
#include "platform/logger.h"

#include <syslog.h>

namespace vandril::platform {

namespace {
// openlog() keeps this pointer, not a copy, so the text needs static lifetime.
constexpr const char* kSubsystem = "com.vandril.app";
constexpr const char* kCategory = "ServiceController";
} // namespace

SystemLogger::SystemLogger()
{
    ::openlog(kSubsystem, LOG_PID, LOG_USER);
}

// Passing the message as an argument, not as the format, keeps a '%' in it literal.
void SystemLogger::info(const QString& message)
{
    ::syslog(LOG_INFO, "[%s] %s", kCategory, message.toUtf8().constData());
}

void SystemLogger::error(const QString& message)
{
    ::syslog(LOG_ERR, "[%s] %s", kCategory, message.toUtf8().constData());
}

void SystemLogger::debug(const QString& message)
{
    ::syslog(LOG_DEBUG, "[%s] %s", kCategory, message.toUtf8().constData());
}

} // namespace vandril::platform
