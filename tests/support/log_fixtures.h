#pragma once

#include <QByteArray>
#include <QStringBuilder>

// Log lines that the log window and `logs` both read, shared so that both
// are tested on the very same bytes.
namespace vandril::test {

// The stack of longStackRecord as its record shows it, with real line feeds:
// about 100 KB of frames.
inline QByteArray longStack()
{
    QByteArray stack = "Error: boom";
    for (int frame = 0; stack.size() < 100 * 1024; ++frame)
        stack += "\n    at handler" + QByteArray::number(frame) + " (/srv/vandril/lib/routes.js:12:7)";
    return stack;
}

// A JSON error record of about 100 KB, most of it its stack, and a field
// after the stack, far past the first 64 KiB.
inline QByteArray longStackRecord()
{
    return R"({"level":50,"time":"2024-05-01T12:00:03","msg":"request failed","err":{"message":"boom","stack":")"
        + longStack().replace("\n", "\\n") + R"("},"reqId":"req-9","tail":"the end of the record"})";
}

// What longStackRecord shows after its time and level.
inline QByteArray longStackMessage()
{
    return "request failed \xC2\xB7 boom \n" + longStack() + "   tail=the end of the record";
}

// A JSON warning of about 100 KB, most of it a request body in an extra
// field.
inline QByteArray longBodyRecord()
{
    return R"({"level":40,"time":"2024-05-01T12:00:04","msg":"slow upload","body":")" + QByteArray(100 * 1024, 'b')
        + R"("})";
}

// A JSON record of about 100 KB whose size is all in a field that the
// message does not show.
inline QByteArray longHiddenRecord()
{
    return R"({"level":30,"time":"2024-05-01T12:00:05","msg":"request completed","req":{"headers":")"
        + QByteArray(100 * 1024, 'h') + R"("}})";
}

// A plain-text warning over three lines, then a line that starts a record
// of its own with its time.
inline const QByteArray kWarningWithContinuations = "17 Dec 02:13:06 - [warn] option --legacy is deprecated\n"
                                                    "use --modern instead\n"
                                                    "  see the upgrade notes\n"
                                                    "17 Dec 02:13:07 - listening on 8080\n";

// A stack trace under an "Error: …" line, as a runtime writes an uncaught
// error to its standard error.
inline const QByteArray kStackUnderAnError = "Error: listen EADDRINUSE: address already in use 127.0.0.1:8080\n"
                                             "    at Server.setupListenHandle (/srv/vandril/lib/net.js:1817:16)\n"
                                             "    at listenInCluster (/srv/vandril/lib/net.js:1865:12)\n"
                                             "    at Server.listen (/srv/vandril/lib/net.js:1953:7)\n";

} // namespace vandril::test
