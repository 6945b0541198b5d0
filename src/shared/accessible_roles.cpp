#include "shared/accessible_roles.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace vandril::app {

namespace {

constexpr char kRoleProperty[] = "vandrilAccessibleRole";

class RoleInterface final : public QAccessibleWidget {
public:
    RoleInterface(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        QString own = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !own.isEmpty())
            return own;
        if (const auto* label = qobject_cast<const QLabel*>(widget()))
            return label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()))
            return button->text();
        return widget()->windowTitle();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget()); button && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
        return state;
    }

private:
    [[nodiscard]] QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
};

bool isPlainWindow(const QWidget* widget)
{
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Tool:
    case Qt::Dialog:
        return true;
    default:
        return false;
    }
}

QAccessibleInterface* roleFactory(const QString& key, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (const QVariant role = widget->property(kRoleProperty); role.isValid())
        return new RoleInterface(widget, static_cast<QAccessible::Role>(role.toInt()));
    // Reached only when no class further down the widget's line had an
    // interface: Qt would make it a bare client area.
    if (key == QLatin1String("QWidget") && isPlainWindow(widget))
        return new RoleInterface(widget, QAccessible::Window);
    return nullptr;
}

void installOnce()
{
    static const bool installed = (QAccessible::installFactory(roleFactory), true);
    Q_UNUSED(installed);
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    installOnce();
    widget->setProperty(kRoleProperty, int(role));
}

void installAccessibleWindows()
{
    installOnce();
}

void announceNameChange(QWidget* widget)
{
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace vandril::app
