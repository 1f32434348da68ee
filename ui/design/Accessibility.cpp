/*
 * Changes what assistive technologies read for widgets that carry one of two marks. The marking
 * functions set a dynamic property and make sure the factory is installed; Qt later calls the
 * factory for an object's interface, and it picks one from those properties. Qt keeps the
 * interface it was given for an object, so a widget should be marked before it is first asked for.
 */
#include "ui/design/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include "ui/qt/KnownObjects.h"

namespace orvan::ui {
namespace {

// Both names are used to write and to read a mark. A widget that was never marked has no such
// property, and the invalid QVariant it gives reads as false.
constexpr const char* hiddenProperty = "orvanAccessibilityHidden";
constexpr const char* toggleProperty = "orvanAccessibleToggle";

class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
    // Reports no children, so a walk down the tree stops here and doesn't reach widgets inside a
    // hidden one. It has to agree with child().
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// A checkable button drawn as a switch reads as an ordinary toggle: a check box with its label and value.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {
        addControllingSignal(QLatin1String("toggled(bool)"));
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        // Without an accessible name the base class decides what the name is.
        if (t == QAccessible::Name && !button()->accessibleName().isEmpty()) return button()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    void doAction(const QString& name) override {
        // Both actions are one click, which flips a checkable button once and does nothing while
        // it is disabled. Other action names are ignored.
        if (name == toggleAction() || name == pressAction()) button()->click();
    }
};

// The hidden mark is tested first and wins over the toggle mark. A null result, also for a toggle
// mark on something that isn't a button, leaves the object to Qt's other factories.
ORVAN_ANY_OBJECT QAccessibleInterface* factory(const QString&, QObject* object) {
    QWidget* widget = anyWidget(object);
    if (widget == nullptr) return nullptr;
    if (widget->property(hiddenProperty).toBool()) return new HiddenAccessible(widget);
    if (widget->property(toggleProperty).toBool())
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return new ToggleAccessible(button);
    return nullptr;
}

}  // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

void hideFromAccessibility(QWidget* widget) {
    installAccessibility();
    widget->setProperty(hiddenProperty, true);
}

// Looks at this widget's own mark, not at its parents'.
bool isHiddenFromAccessibility(const QWidget* widget) { return widget->property(hiddenProperty).toBool(); }

void markAccessibleToggle(QWidget* widget) {
    installAccessibility();
    widget->setProperty(toggleProperty, true);
}

}  // namespace orvan::ui
