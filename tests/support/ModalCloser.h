// Closes the next modal box that opens and keeps its caption and text, so that a
// test can check the real error box without a person to press OK.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

class ModalCloser : public QObject {
public:
    QStringList captions;
    QStringList texts;

    ModalCloser() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                captions << box->windowTitle();
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};
