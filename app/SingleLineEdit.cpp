#include "app/SingleLineEdit.h"

#include "settings/IniFile.h"
#include "settings/OptionsFile.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

bool isLineBreak(QChar c) { return IniFile::endsValue(c.unicode()); }

} // namespace

QValidator::State SingleLineValidator::validate(QString& input, int& pos) const {
    qsizetype first = -1;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (isLineBreak(input[i])) {
            first = i;
            break;
        }
    }
    if (first >= 0) {
        // The text already in the edit holds no break, so the first one lies in what
        // was just inserted, which ends at the cursor: keep what stood after that.
        QString rest = first < pos ? input.mid(pos) : QString();
        rest.erase(std::remove_if(rest.begin(), rest.end(), isLineBreak), rest.end());
        input = input.left(first) + rest;
        pos = int(first);
    }
    // What the edit held before fit, so the excess lies in what was just inserted:
    // it is cut at a character, as the options file cuts a value.
    const qsizetype room = m_maxBytes - input.mid(pos).toUtf8().size();
    const QString fitting = OptionsFile::fitToBytes(input.left(pos), room);
    if (room >= 0 && fitting.size() < pos) {
        input = fitting + input.mid(pos);
        pos = int(fitting.size());
    }
    return input.toUtf8().size() <= m_maxBytes ? Acceptable : Invalid;
}

SingleLineEdit::SingleLineEdit(int maxBytes, QWidget* parent) : QLineEdit(parent) {
    setValidator(new SingleLineValidator(maxBytes, this));
}

void SingleLineEdit::keyPressEvent(QKeyEvent* e) {
    // Alt and Meta combinations belong to the menus and the desktop; on X11 they
    // still carry the letter, which the edit would otherwise insert.
    const bool menuModifier = e->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
    if (menuModifier && !e->text().isEmpty() && e->text().front().isPrint()) {
        e->ignore();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void SingleLineEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}
