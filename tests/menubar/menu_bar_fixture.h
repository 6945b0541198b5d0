#pragma once

#include "../service/service_fixture.h"
#include "menubar/action_row.h"
#include "menubar/menu_bar_view.h"
#include "menubar/panel_widgets.h"
#include "updates/update_controller.h"

#include <QLabel>
#include <QLineEdit>

#include <QCoreApplication>

namespace vandril::test {

class CountingUpdater final : public updates::Updater {
public:
    [[nodiscard]] bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    [[nodiscard]] bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

// A panel over the real service controller, whose launchctl, login item and
// preferences are the service tests' fakes.
class MenuBarFixture : public ServiceFixture {
protected:
    void TearDown() override
    {
        clock.holdPauses = false;
        clock.releaseAll();
        if (controller) {
            EXPECT_TRUE(waitUntil([&] { return !controller->isWorking(); }));
        }
        view.reset();
        updateController.reset();
        controller.reset();
    }

    void build(bool nativeWindowEntryEnabled = false, std::optional<platform::BundleInfo> bundle = std::nullopt)
    {
        service::ServiceEnvironment env = environment();
        if (bundle)
            env.bundle = *bundle;
        controller = std::make_unique<service::ServiceController>(env);

        updates::UpdateEnvironment updates;
        updates.serverURL = [] { return QUrl(QStringLiteral("http://localhost:8080")); };
        updates.dataDirectory = [this] { return home.path(); };
        updates.makeUpdater = [this](updates::UpdaterDelegate&) {
            auto made = std::make_unique<CountingUpdater>();
            updater = made.get();
            return made;
        };
        updates.activateApplication = [this] { ++activations; };
        updates.http = &http;
        updates.clock = &clock;
        updates.startTriggerLoop = false;
        updateController = std::make_unique<updates::UpdateController>(updates);

        menubar::MenuBarEnvironment panel;
        panel.openURL = [this](const QUrl& url) { opened.append(url); };
        panel.confirmRemoval = [this](std::function<void(bool)> done) {
            ++confirmations;
            done(removeAnswer);
        };
        panel.quit = [this] { ++quits; };
        panel.showAppWindow = [this] { ++appWindows; };
        if (withLogViewer)
            panel.showLogViewer = [this] { ++logViewers; };
        view = std::make_unique<menubar::MenuBarView>(*controller, *updateController, nativeWindowEntryEnabled, panel);
        view->show();
    }

    // Catches the next operation at its first pause, with the work under way.
    void holdAtFirstPause() { clock.holdPauses = true; }

    // Lets what is queued run and a minute of virtual time pass: whatever
    // was going to happen has happened.
    void letTimePass()
    {
        QCoreApplication::processEvents();
        clock.advance(std::chrono::minutes(1));
        QCoreApplication::processEvents();
    }

    // The shown rows, top to bottom.
    [[nodiscard]] QStringList visibleRows() const
    {
        QStringList labels;
        for (const menubar::ActionRow* row : view->findChildren<menubar::ActionRow*>())
            if (row->isVisibleTo(view.get()))
                labels.append(row->label());
        return labels;
    }

    [[nodiscard]] menubar::ActionRow* row(const QString& label) const
    {
        for (menubar::ActionRow* candidate : view->findChildren<menubar::ActionRow*>())
            if (candidate->label() == label)
                return candidate;
        ADD_FAILURE() << "no row " << qPrintable(label);
        return nullptr;
    }

    [[nodiscard]] QLabel* label(const char* name) const { return view->findChild<QLabel*>(QLatin1String(name)); }
    [[nodiscard]] QLineEdit* portField() const { return view->findChild<QLineEdit*>(QStringLiteral("portField")); }

    [[nodiscard]] bool shows(const QString& text) const
    {
        for (const QLabel* l : view->findChildren<QLabel*>())
            if (l->text() == text && l->isVisibleTo(view.get()))
                return true;
        return false;
    }

    [[nodiscard]] QString agentPort() const
    {
        return readAgent().value(QStringLiteral("EnvironmentVariables")).toMap().value(QStringLiteral("PORT")).toString();
    }

    std::unique_ptr<service::ServiceController> controller;
    std::unique_ptr<updates::UpdateController> updateController;
    std::unique_ptr<menubar::MenuBarView> view;
    CountingUpdater* updater = nullptr;
    int activations = 0;
    QList<QUrl> opened;
    int confirmations = 0;
    bool removeAnswer = false;
    int quits = 0;
    int appWindows = 0;
    // Set before build(): the panel gets a log window to open.
    bool withLogViewer = false;
    int logViewers = 0;
};

} // namespace vandril::test
