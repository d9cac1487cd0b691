// A captioned frame whose line runs through the middle of its caption, the look
// that the window's layout was drawn for. No style sheet: that costs memory.
#pragma once

#include <QWidget>

class GroupBox : public QWidget {
    Q_OBJECT
public:
    GroupBox(QString title, QWidget* parent);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_title;
};
