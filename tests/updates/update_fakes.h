#pragma once

#include "platform/http_client.h"
#include "updates/feed_updater.h"
#include "updates/updater.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace vandril::test {

// Records what the controller asks of the self-update facility.
class FakeUpdater final : public updates::Updater {
public:
    explicit FakeUpdater(updates::UpdaterDelegate& delegate) : m_delegate(delegate) {}

    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return automaticChecks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        automaticChecks = enabled;
        automaticCheckSettings.append(enabled);
    }
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return automaticDownloads; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override { automaticDownloads = enabled; }
    void checkForUpdates() override { feedsChecked.append(m_delegate.feedURLString()); }

    // What the facility does right before it restarts the application.
    void announceRelaunch() { m_delegate.updaterWillRelaunchApplication(); }

    // Both on, so a test sees the controller switch them off.
    bool automaticChecks = true;
    bool automaticDownloads = true;
    QList<bool> automaticCheckSettings;
    QStringList feedsChecked;

private:
    updates::UpdaterDelegate& m_delegate;
};

// Passes requests on and counts them, and how many ran at once.
class CountingHttpClient final : public platform::HttpClient {
public:
    explicit CountingHttpClient(platform::HttpClient& inner) : m_inner(inner) {}

    QCoro::Task<std::optional<platform::HttpResponse>> get(QUrl url, std::chrono::milliseconds timeout) override
    {
        urls.append(url);
        ++inFlight;
        mostInFlight = std::max(mostInFlight, inFlight);
        auto response = co_await m_inner.get(url, timeout);
        --inFlight;
        ++finished;
        co_return response;
    }

    QList<QUrl> urls;
    int inFlight = 0;
    int mostInFlight = 0;
    int finished = 0;

private:
    platform::HttpClient& m_inner;
};

class RecordingPresenter final : public updates::UpdatePresenter {
public:
    void present(const updates::UpdateCheckResult& result) override { shown.append(result); }
    QList<updates::UpdateCheckResult> shown;
};

} // namespace vandril::test
