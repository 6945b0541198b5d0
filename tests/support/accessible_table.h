#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

class QWidget;

namespace vandril::test {

// What a screen reader is told of one control.
struct AccessibleExpectation {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
    bool checkable = false;
    bool checked = false;
};

// Checks each control's role, name and checked state, naming the control.
void expectAccessible(const QList<AccessibleExpectation>& table);

} // namespace vandril::test
