// Keeps the text caret still until the user presses a key or clicks, and lets it
// blink only until a while after the last one, so that an idle window never wakes
// the machine. Restores the program's blink time when it goes.
#pragma once

#include <QObject>
#include <QTimer>

class CaretRest : public QObject {
    Q_OBJECT
public:
    CaretRest(int blinkMs, QObject* parent = nullptr);
    ~CaretRest() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int m_flashTime;
    QTimer m_idle;
};
