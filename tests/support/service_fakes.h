#pragma once

#include "platform/file_watcher.h"
#include "platform/http_client.h"
#include "platform/login_item.h"
#include "platform/process_runner.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace vandril::test {

// A scriptable stand-in for the service manager. By default it behaves like
// a well-working one; tests change `processStarts`, or answer commands
// themselves through `answer`.
class FakeLaunchctl final : public platform::ProcessRunner {
public:
    QCoro::Task<platform::ProcessResult> run(QString path, QStringList arguments, std::chrono::milliseconds) override
    {
        calls.append(arguments);
        lastPath = path;
        // An unset function, or nullopt from it, falls through to simulate(), so a test can script
        // one command and leave the others as they are.
        if (answer) {
            if (auto scripted = answer(arguments))
                co_return *scripted;
        }
        co_return simulate(arguments);
    }

    [[nodiscard]] int count(const QString& command) const
    {
        int n = 0;
        // The comparison adds 1 or 0. The isEmpty() test comes first because first() must not be
        // called on an empty list.
        for (const QStringList& call : calls)
            n += !call.isEmpty() && call.first() == command;
        return n;
    }

    platform::ProcessResult simulate(const QStringList& arguments)
    {
        const QString command = arguments.value(0);
        if (command == QLatin1String("enable"))
            return {{}, 0};
        if (command == QLatin1String("bootstrap")) {
            // A second bootstrap without a bootout in between fails with 5 and changes nothing.
            if (loaded)
                return {QStringLiteral("Bootstrap failed: 5: Input/output error"), 5};
            loaded = true;
            // With runAtLoad off, the job is loaded but has no process until a kickstart.
            running = processStarts && runAtLoad;
            return {{}, 0};
        }
        if (command == QLatin1String("list")) {
            if (!loaded)
                return {QStringLiteral("Could not find service \"com.vandril.app\" in domain for port"), 113};
            QString out = QStringLiteral("{\n\t\"LastExitStatus\" = 0;\n");
            // The PID line is the one difference in the output between a job with a process and a
            // loaded one without.
            if (running)
                out += QStringLiteral("\t\"PID\" = 4242;\n");
            out += QStringLiteral("\t\"Label\" = \"com.vandril.app\";\n};");
            return {out, 0};
        }
        if (command == QLatin1String("kickstart")) {
            if (!loaded)
                return {QStringLiteral("Could not find service"), 113};
            ++kickstarts;
            running = processStarts;
            return {{}, 0};
        }
        if (command == QLatin1String("bootout")) {
            if (!loaded)
                return {QStringLiteral("Boot-out failed: 3: No such process"), 3};
            loaded = false;
            // With stopsOnBootout off, the process stays running though its job is gone, and a
            // later list still fails with 113.
            running = stopsOnBootout ? false : running;
            return {{}, 0};
        }
        return {QStringLiteral("Unrecognized subcommand"), 64};
    }

    bool loaded = false;
    bool running = false;
    bool processStarts = true;
    bool runAtLoad = true;
    bool stopsOnBootout = true;
    int kickstarts = 0;
    QString lastPath;
    QList<QStringList> calls;
    std::function<std::optional<platform::ProcessResult>(const QStringList&)> answer;
};

class FakeHttpClient final : public platform::HttpClient {
public:
    QCoro::Task<std::optional<platform::HttpResponse>> get(QUrl url, std::chrono::milliseconds) override
    {
        requests.append(url);
        // Without a responder the reply is nullopt, which is also how a responder plays a server
        // that cannot be reached.
        if (responder)
            co_return responder(url);
        co_return std::nullopt;
    }
    QList<QUrl> requests;
    std::function<std::optional<platform::HttpResponse>(const QUrl&)> responder;
};

class FakeLoginItem final : public platform::LoginItem {
public:
    Result<void> registerItem() override
    {
        ++registrations;
        registered = true;
        return {};
    }
    Result<void> unregisterItem() override
    {
        ++unregistrations;
        registered = false;
        return {};
    }
    bool registered = false;
    int registrations = 0;
    int unregistrations = 0;
};

// File watches that tests fire by hand.
class FakeFileWatch final : public platform::FileWatch {
public:
    void cancel() override { cancelled = true; }
    void fire(platform::FileEvents events) { Q_EMIT eventsOccurred(events); }
    bool cancelled = false;
};

class FakeFileWatcher final : public platform::FileWatcher {
public:
    std::unique_ptr<platform::FileWatch> watch(const QString& path) override;
    QStringList watchedPaths;
    // Does not own the watch; the caller of watch() does. It turns null by itself once that watch
    // is destroyed.
    QPointer<FakeFileWatch> current;
};

} // namespace vandril::test
