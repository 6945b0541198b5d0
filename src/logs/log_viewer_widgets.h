#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

class QFrame;
class QIcon;

namespace vandril::logs {

// The log window's symbols, from the library's own resources.
[[nodiscard]] QIcon symbol(const char* name);
// The thin rule between the log window's bars and its text.
[[nodiscard]] QFrame* divider(QWidget* parent);
// The captions' grey on the window's background.
[[nodiscard]] QColor secondaryColor(const QPalette& palette);
enum class Backdrop { window, text };
// Greys a label's text the way the window's captions are, readable on what
// it sits on (the window, or the log text's base), through theme changes.
void useSecondaryText(QWidget* widget, Backdrop backdrop = Backdrop::window);
// The fainter grey of the file's path, still readable.
void useTertiaryText(QWidget* widget);
// A button's text in the warning red, readable on the button.
void useDestructiveText(QWidget* button);

// The search field's rounded background, drawn behind its row, with the
// style's focus indicator around it while the field has the focus.
class SearchBox final : public QWidget {
public:
    using QWidget::QWidget;
    // The field whose focus the box shows.
    void setField(QWidget* field);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_field = nullptr;
};

// A small button that is only its symbol, with the style's focus indicator.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QIcon& icon, int size, QWidget* parent);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

// A 7-point dot: green while following, grey otherwise.
class FollowDot final : public QWidget {
public:
    explicit FollowDot(QWidget* parent);
    void setFollowing(bool following);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_following = true;
};

// One line of text cut in the middle when it does not fit, so that both the
// start of a path and the file name stay readable.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text);
    [[nodiscard]] const QString& fullText() const { return m_fullText; }
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_fullText;
};

} // namespace vandril::logs
