#include "accessible_table.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace vandril::test {

void expectAccessible(const QList<AccessibleExpectation>& table)
{
    for (const AccessibleExpectation& c : table) {
        SCOPED_TRACE(qPrintable(c.name));
        ASSERT_NE(c.widget, nullptr);
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(interface, nullptr);
        EXPECT_EQ(interface->role(), c.role);
        EXPECT_EQ(interface->text(QAccessible::Name), c.name);
        EXPECT_EQ(bool(interface->state().checkable), c.checkable);
        EXPECT_EQ(bool(interface->state().checked), c.checked);
    }
}

} // namespace vandril::test
