#pragma once

#include <QLatin1StringView>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vandril::platform {
class Preferences;
}

namespace vandril::app {

// Owns the one log window of the run. show() brings an open window forward
// instead of opening a second; a closed window is dropped on the next turn,
// so the next show builds fresh content (and a fresh tailer).
class LogViewerWindowController final : public QObject {
    Q_OBJECT

public:
    // Builds new window content; called once per window.
    using ContentFactory = std::function<QWidget*()>;
    static constexpr QLatin1StringView frameKey{"VandrilLogViewer"};

    LogViewerWindowController(ContentFactory makeContent, platform::Preferences& preferences,
                              std::function<bool()> otherWindowVisible = {}, QObject* parent = nullptr);
    ~LogViewerWindowController() override;
    Q_DISABLE_COPY_MOVE(LogViewerWindowController)

    // Returns at once; the window appears on the next event-loop turn.
    void show();
    [[nodiscard]] QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present();
    void createWindow();
    void saveFrame() const;
    void windowClosed();

    ContentFactory m_makeContent;
    platform::Preferences& m_preferences;
    std::function<bool()> m_otherWindowVisible;
    QPointer<QWidget> m_window;
};

} // namespace vandril::app
