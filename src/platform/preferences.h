#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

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
    // The file the last change could not be saved to, or empty when it was
    // saved. A change that was not saved is gone at the next launch.
    [[nodiscard]] virtual QString lastWriteError() const { return {}; }

    [[nodiscard]] std::optional<QString> string(const QString& key) const;
    [[nodiscard]] std::optional<bool> boolean(const QString& key) const;
};

// Preferences in QSettings: the native user store for organisation and
// application "Vandril" unless a test hands in its own QSettings.
class SettingsPreferences final : public Preferences {
public:
    SettingsPreferences();
    explicit SettingsPreferences(std::unique_ptr<QSettings> settings);
    ~SettingsPreferences() override;

    [[nodiscard]] QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    [[nodiscard]] QString lastWriteError() const override { return m_lastWriteError; }

private:
    void checkWritable();
    void save();

    std::unique_ptr<QSettings> m_settings;
    QString m_lastWriteError;
};

} // namespace vandril::platform
