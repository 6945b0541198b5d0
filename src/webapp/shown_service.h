#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace vandril::webapp {

// The service as the web-app window shows it. The window owns none of it:
// whoever owns the service sets it, and start() asks that owner.
class ShownService final : public QObject {
    Q_OBJECT
public:
    struct State {
        QUrl serverURL;
        bool running = false;
        bool working = false;

        friend bool operator==(const State&, const State&) = default;
    };

    explicit ShownService(std::function<void()> start = {}, QObject* parent = nullptr)
        : QObject(parent)
        , m_start(std::move(start))
    {
    }
    Q_DISABLE_COPY_MOVE(ShownService)

    [[nodiscard]] const State& state() const { return m_state; }
    [[nodiscard]] QUrl serverURL() const { return m_state.serverURL; }
    [[nodiscard]] bool isRunning() const { return m_state.running; }
    [[nodiscard]] bool isWorking() const { return m_state.working; }

    // Every assignment notifies, changed or not: the owner's periodic
    // status is what paces the page's reloads after a failed load.
    void setState(const State& state)
    {
        m_state = state;
        Q_EMIT changed();
    }

    // The user asked for the service to start.
    void start() const
    {
        if (m_start)
            m_start();
    }

Q_SIGNALS:
    void changed();

private:
    std::function<void()> m_start;
    State m_state;
};

} // namespace vandril::webapp
