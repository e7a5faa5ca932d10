/*
 * Registers a factory with Qt's accessibility layer that picks a role for painted widgets by class
 * name. Qt asks with the object's own class first and then with its base classes, so subclasses
 * get the role of a listed base, and a null answer leaves the widget to other factories or Qt's
 * defaults.
 */
#include "ui/controls/accessible_roles.h"

#include "ui/controls/connect_button.h"
#include "ui/controls/dialog_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace brannox::ui {

namespace {

// A painted control that is pressed like a button; a server row also tells whether it is the
// chosen one, the connect button whether it takes presses now.
class TapAccessible : public QAccessibleWidget {
public:
    TapAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Read from the widget at each request, so nothing here has to be kept up to date when a
    // selection or lock changes.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* row = qobject_cast<const ServerChoiceRow*>(widget())) {
            state.checkable = true;
            state.checked = row->isSelected();
        }
        if (const auto* button = qobject_cast<const ConnectButton*>(widget())) {
            // A locked button stays enabled as a widget, so the base state alone would not report
            // it.
            state.disabled = state.disabled || button->isLocked();
        }
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // The cast is unchecked: accessibleFor may create this class only for QAbstractButton
            // subclasses. Going through click() also keeps ConnectButton's own lock check in
            // force.
            static_cast<QAbstractButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    if (className == QLatin1String("brannox::ui::ServerChoiceRow")) {
        return new TapAccessible(widget, QAccessible::RadioButton);
    }
    if (className == QLatin1String("brannox::ui::ConnectButton")) {
        return new TapAccessible(widget, QAccessible::Button);
    }
    if (className == QLatin1String("brannox::ui::SnackBar")) {
        return new QAccessibleWidget(widget, QAccessible::AlertMessage);
    }
    if (className == QLatin1String("brannox::ui::StatusPanel")) {
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    }
    if (className == QLatin1String("brannox::ui::TamselDialog")) {
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    // A static's initialiser runs once, however often the function is called.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

} // namespace brannox::ui
