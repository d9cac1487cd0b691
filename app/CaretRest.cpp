/*
 * Switches the application-wide cursor flash time between zero and the value found at
 * construction. A filter on the application object puts that value back on a press and restarts a
 * single-shot timer, whose timeout sets zero again.
 */
#include "app/CaretRest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CaretRest::CaretRest(int blinkMs, QObject* parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(blinkMs);
    connect(&m_idle, &QTimer::timeout, this,
            [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
    // The initializer list has already read the old value; reading it after this line would save
    // zero.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    qApp->installEventFilter(this);
}

CaretRest::~CaretRest() { QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime); }

bool CaretRest::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) {
        if (QGuiApplication::styleHints()->cursorFlashTime() != m_flashTime)
            QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        m_idle.start();
    }
    return QObject::eventFilter(watched, e);
}
