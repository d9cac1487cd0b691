// What a screen reader hears of the window's own widget classes: a role, and a name
// that the widget gives. One factory serves every class declared here.
#pragma once

#include <QAccessible>
#include <QString>

#include <functional>

class QWidget;

namespace NamedAccessible {

// Widgets of the class named `className` are heard as `role`, named by `name`.
// Declaring a class again leaves the first declaration.
void declare(const char* className, QAccessible::Role role,
             std::function<QString(const QWidget*)> name);

} // namespace NamedAccessible
