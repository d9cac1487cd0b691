// The status line: one line of plain text, centred. A text wider than the line is
// whole in its tooltip; an outcome can be announced to assistive technologies,
// which hear the line as a notification and speak it when it is shown anew.
#pragma once

#include <QLabel>

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);
    // `announce`: a screen reader speaks the new text, not only shows it.
    void setStatus(const QString& text, bool announce);

signals:
    // The text went to assistive technologies as a notification shown anew.
    void announced(const QString& text);
};
