/*
 * Builds a message box on the heap, shows it without waiting for an answer, and centres it at once
 * and once more after a delay.
 */
#include "app/AboutBox.h"

#include "app/Centring.h"
#include "ground/Timings.h"
#include "texts/Texts.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

void openAboutBox(QWidget* window, const QString& webHost) {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(Texts::kInformation),
                                Texts::aboutText(webHost), QMessageBox::Ok, window);
    // The function returns while the box is still open and keeps no pointer, so closing must free
    // it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    box->setWindowModality(Qt::WindowModal);
    box->show();
    // The box is the timer's context too, so once it is deleted the later call, with its captured
    // pointer, is dropped.
    auto centre = [box] {
        const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        centreIn(box, screen->geometry());
    };
    centre();
    // Once more when the window manager has framed it.
    QTimer::singleShot(Timings::kCentreAgainMs, box, centre);
}
