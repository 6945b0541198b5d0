#pragma once

#include <QAbstractButton>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;

namespace vandril::platform {
class Clock;
}

namespace vandril::menubar {

class LoadingIndicator;
class SymbolView;

// One clickable row of the panel: a symbol and a label across the whole
// width, every pixel of it part of the button. Its progress indicator turns
// on `clock`.
class ActionRow final : public QAbstractButton {
    Q_OBJECT
public:
    ActionRow(const QString& icon, const QString& label, platform::Clock& clock, std::function<void()> action,
              QWidget* parent = nullptr);

    void setIconName(const QString& icon);
    void setLabel(const QString& label);
    void setAccent(bool accent);
    // Red; wins over the accent.
    void setDestructive(bool destructive);
    // A progress indicator replaces the symbol, and the row is inactive.
    void setLoading(bool loading);
    void setRowDisabled(bool disabled);

    [[nodiscard]] QString iconName() const { return m_icon; }
    [[nodiscard]] QString label() const { return m_labelText; }
    [[nodiscard]] bool isAccent() const { return m_accent; }
    [[nodiscard]] bool isDestructive() const { return m_destructive; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isRowDisabled() const { return m_disabled; }
    [[nodiscard]] bool isInactive() const { return m_loading || m_disabled; }
    [[nodiscard]] qreal opacity() const;
    [[nodiscard]] QColor labelColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QString m_icon;
    QString m_labelText;
    std::function<void()> m_action;
    bool m_accent = false;
    bool m_destructive = false;
    bool m_loading = false;
    bool m_disabled = false;
    bool m_hovered = false;
    SymbolView* m_symbol;
    LoadingIndicator* m_spinner;
    QLabel* m_label;
    QGraphicsOpacityEffect* m_opacity;
};

} // namespace vandril::menubar
