#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace vandril::platform {

// The user's per-application key-value store. Readers must tolerate any
// stored type, so the typed getters answer nullopt for a value of the wrong
// type instead of converting it.
class Preferences {
public:
    virtual ~Preferences() = default;
    [[nodiscard]] virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // The file the last change could not be saved to (with the reason, where
    // known), or empty when it was saved. A change that was not saved is gone
    // at the next launch.
    [[nodiscard]] virtual QString lastWriteError() const { return {}; }

    [[nodiscard]] std::optional<QString> string(const QString& key) const;
    [[nodiscard]] std::optional<bool> boolean(const QString& key) const;
};

// Preferences in an INI file: the user's own ($XDG_CONFIG_HOME/Vandril/
// Vandril.conf) unless a test names another. Every change is written at once,
// by a new file renamed over the old one. A file that is a symbolic link, not
// a regular file or unreasonably large is neither read nor written: the
// values are the defaults and lastWriteError() says why.
class SettingsPreferences final : public Preferences {
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    SettingsPreferences();
    explicit SettingsPreferences(QString file);
    ~SettingsPreferences() override;

    [[nodiscard]] QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // The file and, in parentheses, why it cannot be saved.
    [[nodiscard]] QString lastWriteError() const override { return m_lastWriteError; }

private:
    struct Refusal {
        // Why the file must not be written, or empty.
        QString reason;
        bool readable = true;
    };
    [[nodiscard]] Refusal refusal() const;
    void load();
    void change(const std::function<void(QVariantMap&)>& edit);
    // Why the values could not be saved, or empty.
    [[nodiscard]] QString save() const;

    QString m_file;
    QVariantMap m_values;
    QString m_lastWriteError;
};

} // namespace vandril::platform
