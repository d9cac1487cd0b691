// The window's two edits: one line of text that fits the options file, whatever is
// typed, pasted or dropped, and no character from a menu's Alt or Meta key.
#pragma once

#include <QLineEdit>
#include <QValidator>

// Keeps the text before the first line break of what was inserted (as a single-line
// edit control does with a paste), and of that no more than fits the UTF-8 bytes
// that the options file keeps, ended at a character.
class SingleLineValidator : public QValidator {
public:
    SingleLineValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_maxBytes;
};

class SingleLineEdit : public QLineEdit {
    Q_OBJECT
public:
    SingleLineEdit(int maxBytes, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    // The edit's menu opens without an event loop of its own, so an exchange that
    // waits meanwhile still ends on time.
    void contextMenuEvent(QContextMenuEvent* e) override;
};
