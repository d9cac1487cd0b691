/*
 * Keeps a table from class name to role and naming function, and gives Qt one factory that looks a
 * class up there and wraps the widget in an interface.
 */
#include "app/NamedAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace {

struct Declared {
    QAccessible::Role role;
    std::function<QString(const QWidget*)> name;
};

QHash<QString, Declared>& declared() {
    static QHash<QString, Declared> classes;
    return classes;
}

class Accessible : public QAccessibleWidget {
public:
    Accessible(QWidget* w, const Declared& d) : QAccessibleWidget(w, d.role), m_name(d.name) {}
    // The name is asked of the widget at each query, so a changed caption needs no new
    // declaration.
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? m_name(widget()) : QAccessibleWidget::text(t);
    }

private:
    std::function<QString(const QWidget*)> m_name;
};

QAccessibleInterface* factory(const QString& key, QObject* object) {
    const auto it = declared().constFind(key);
    // Null tells Qt that this factory does not serve the class, and it goes on to others.
    if (it == declared().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new Accessible(static_cast<QWidget*>(object), *it);
}

} // namespace

namespace NamedAccessible {

void declare(const char* className, QAccessible::Role role,
             std::function<QString(const QWidget*)> name) {
    // This test has to come before the insert: the table is empty only until the first
    // declaration, so the factory is installed once.
    if (declared().isEmpty())
        QAccessible::installFactory(factory);
    const QString key = QLatin1String(className);
    if (!declared().contains(key))
        declared().insert(key, Declared{role, std::move(name)});
}

} // namespace NamedAccessible
