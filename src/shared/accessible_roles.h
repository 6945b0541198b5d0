#pragma once

#include <QAccessible>

class QWidget;

// What a screen reader is told about widgets whose class alone says too
// little: a plain QWidget window is only a "filler" to it, a drawn control
// has no role of its own.
namespace vandril::app {

// `widget` shows itself to assistive technology in `role`, named by its
// accessible name or else its own text (a label's, a button's). Set before
// anything asked about the widget: the answer is kept.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// `widget` carries no meaning of its own (a symbol beside the words that
// say it, a row's own label): assistive technology does not see it. Only a
// parent given a role by setAccessibleRole leaves it out.
void setDecorative(QWidget* widget);

// While hidden, `widget` and all it holds are left out likewise: a page that
// an overlay covers must not speak for the window.
void leaveOutWhileHidden(QWidget* widget);

// From now on a window made of a plain QWidget (or a subclass without an
// interface of its own) is a frame named by its title, as a screen reader
// expects of a window.
void installAccessibleWindows();

// Tells assistive technology that `widget`'s name changed, as a label does
// for its text.
void announceNameChange(QWidget* widget);

} // namespace vandril::app
