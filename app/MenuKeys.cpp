#include "app/MenuKeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

MenuKeys::MenuKeys(QMenuBar* bar, QMenu* menu) : QObject(menu), m_bar(bar), m_menu(menu) {}

void MenuKeys::attach(QMenuBar* bar, QMenu* menu, const QList<QKeySequence>& keys) {
    auto* self = new MenuKeys(bar, menu);
    QAction* entry = menu->menuAction();
    entry->setShortcuts(keys);
    // Before an edit takes the key as a letter or a shortcut of its own.
    entry->setShortcutContext(Qt::WindowShortcut);
    connect(entry, &QAction::triggered, self, &MenuKeys::open);
    menu->installEventFilter(self);
}

void MenuKeys::open() {
    m_bar->setActiveAction(m_menu->menuAction());
    const QList<QAction*> items = m_menu->actions();
    if (!items.isEmpty() && m_menu->isVisible())
        m_menu->setActiveAction(items.first());
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* e) {
    if (watched != m_menu || e->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    const QString text = key->text();
    if ((key->modifiers() & ~Qt::ShiftModifier) || text.size() != 1 || !text[0].isLetter())
        return QObject::eventFilter(watched, e);
    QList<QAction*> matching;
    for (QAction* a : m_menu->actions())
        if (a->isEnabled() && a->text().startsWith(text, Qt::CaseInsensitive))
            matching << a;
    if (matching.isEmpty())
        return true;
    if (matching.size() > 1) {
        // Several begin with it: each press moves on to the next of them.
        const qsizetype at = matching.indexOf(m_menu->activeAction());
        m_menu->setActiveAction(matching[(at + 1) % matching.size()]);
        return true;
    }
    // One item: run it as Enter would, which also closes the menus.
    m_menu->setActiveAction(matching.first());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_menu, &enter);
    return true;
}
