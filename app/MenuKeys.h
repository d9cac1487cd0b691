// The menus from the keyboard, since their captions carry no access character: the
// keys that open a menu open it with its first item active, so Enter runs it, and
// in an open menu a letter chooses the item whose caption begins with it.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QMenu;
class QMenuBar;

class MenuKeys : public QObject {
    Q_OBJECT
public:
    // `keys` open `menu` from `bar`. They are the shortcuts of the menu's own entry on
    // the bar, so assistive technologies read them as its key bindings.
    static void attach(QMenuBar* bar, QMenu* menu, const QList<QKeySequence>& keys);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    MenuKeys(QMenuBar* bar, QMenu* menu);
    void open();

    QMenuBar* m_bar;
    QMenu* m_menu;
};
