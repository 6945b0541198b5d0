#include "shared/accessible_roles.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QLabel>
#include <QWidget>

namespace vandril::app {

namespace {

constexpr char kRoleProperty[] = "vandrilAccessibleRole";
constexpr char kDecorativeProperty[] = "vandrilDecorative";
constexpr char kLeftOutWhileHiddenProperty[] = "vandrilLeftOutWhileHidden";

// What assistive technology is shown of `parent`'s children: Qt's own
// choice, less what says nothing or is out of sight behind something that
// says it better.
QList<QWidget*> childrenShown(const QWidget* parent)
{
    QList<QWidget*> shown;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || qobject_cast<QFocusFrame*>(child)
            || child->objectName() == QLatin1String("qt_rubberband"))
            continue;
        if (child->property(kDecorativeProperty).toBool()
            || (child->property(kLeftOutWhileHiddenProperty).toBool() && child->isHidden()))
            continue;
        shown.append(child);
    }
    return shown;
}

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

    int childCount() const override { return int(childrenShown(widget()).size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> shown = childrenShown(widget());
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(childrenShown(widget()).indexOf(static_cast<QWidget*>(child->object())));
    }

    // A drawn button is pressed (or a checkable one toggled) as Qt's own are.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const QAbstractButton* pressable = button(); pressable && pressable->isEnabled())
            names.prepend(pressable->isCheckable() ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (QAbstractButton* pressable = button();
            pressable && pressable->isEnabled() && (name == pressAction() || name == toggleAction())) {
            pressable->click();
            return;
        }
        QAccessibleWidget::doAction(name);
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

// Asked about every object that takes the focus, the web engine's own among
// them, whose type information that library keeps to itself: the
// sanitizer's check of the object's dynamic type cannot tell it from a
// broken one.
__attribute__((no_sanitize("vptr"))) QAccessibleInterface* roleFactory(const QString& key, QObject* object)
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

void setDecorative(QWidget* widget)
{
    widget->setProperty(kDecorativeProperty, true);
}

void leaveOutWhileHidden(QWidget* widget)
{
    widget->setProperty(kLeftOutWhileHiddenProperty, true);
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
