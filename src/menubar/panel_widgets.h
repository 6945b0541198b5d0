#pragma once

#include "menubar/panel_style.h"
#include "platform/clock.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <memory>

// Small drawn pieces of the panel.
namespace vandril::menubar {

// A symbol drawn in one tone, `width` points wide and as tall.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, style::Tone tone, int width, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setTone(style::Tone tone);
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] style::Tone tone() const { return m_tone; }
    [[nodiscard]] QSize sizeHint() const override { return {m_width, m_width}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_symbol;
    style::Tone m_tone;
    int m_width;
};

class StatusDot final : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    [[nodiscard]] QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

class Divider final : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small indeterminate progress indicator; spins on `clock`, only while
// shown.
class LoadingIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit LoadingIndicator(platform::Clock& clock, QWidget* parent = nullptr);
    // Which of its eight ticks leads.
    [[nodiscard]] int step() const { return m_step; }
    [[nodiscard]] QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    platform::Clock& m_clock;
    std::unique_ptr<platform::ClockTimer> m_timer;
    int m_step = 0;
};

// An on/off switch that shows a value it does not own: a click only reports
// the wish, and the switch moves when its owner sets the new value.
class Switch final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { Small, Mini };
    explicit Switch(Size size, QWidget* parent = nullptr);
    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return m_on; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    Size m_size;
    bool m_on = false;
};

// `text` wrapped to at most `lines` lines of `width` pixels in `font` as
// drawn on `device`, joined by line feeds, the last line ending in an
// ellipsis when something was left out.
[[nodiscard]] QString cutToLines(const QString& text, const QFont& font, int width, int lines,
                                 QPaintDevice* device = nullptr);

} // namespace vandril::menubar
