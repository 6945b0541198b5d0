#pragma once

#include "logs/log_level.h"
#include "logs/log_tailer.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vandril::logs {

class FollowDot;

// The five levels the level picker offers, with their labels (in English:
// the picker translates them as LogFilterBar's).
struct LevelChoice {
    LogLevel level;
    const char* label;
};
inline constexpr LevelChoice kLevelChoices[] = {
    {LogLevel::trace, QT_TRANSLATE_NOOP("vandril::logs::LogFilterBar", "All levels")},
    {LogLevel::debug, QT_TRANSLATE_NOOP("vandril::logs::LogFilterBar", "Debug and up")},
    {LogLevel::info, QT_TRANSLATE_NOOP("vandril::logs::LogFilterBar", "Info and up")},
    {LogLevel::warn, QT_TRANSLATE_NOOP("vandril::logs::LogFilterBar", "Warnings and up")},
    {LogLevel::error, QT_TRANSLATE_NOOP("vandril::logs::LogFilterBar", "Errors only")},
};

// The log window's toolbar: the source, level and text filters and whether
// the window follows new lines. It shows what the window tells it and only
// reports the user's choices; the window decides what they change.
class LogFilterBar final : public QWidget {
    Q_OBJECT

public:
    explicit LogFilterBar(QWidget* parent = nullptr);

    // The filter in force, whoever changed it.
    void setFilter(LogTailer::Source source, LogLevel minimumLevel, const QString& searchText);
    void setFollowing(bool following);

    [[nodiscard]] QButtonGroup* sourcePicker() const { return m_sourcePicker; }
    [[nodiscard]] QComboBox* levelPicker() const { return m_levelPicker; }
    [[nodiscard]] QLineEdit* searchField() const { return m_searchField; }
    [[nodiscard]] QAbstractButton* clearSearchButton() const { return m_clearSearch; }
    [[nodiscard]] QLabel* followLabel() const { return m_followLabel; }
    [[nodiscard]] QWidget* followIndicator() const { return m_followIndicator; }

    static QString followingTooltip();
    static QString pausedTooltip();

signals:
    void sourceChosen(LogTailer::Source source);
    void minimumLevelChosen(LogLevel level);
    // Typed into the field, or emptied by its clear button.
    void searchTextChosen(const QString& text);

private:
    QButtonGroup* m_sourcePicker = nullptr;
    QComboBox* m_levelPicker = nullptr;
    QLineEdit* m_searchField = nullptr;
    QAbstractButton* m_clearSearch = nullptr;
    QWidget* m_followIndicator = nullptr;
    FollowDot* m_followDot = nullptr;
    QLabel* m_followLabel = nullptr;
};

} // namespace vandril::logs
