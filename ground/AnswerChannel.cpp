/*
 * Queues answers on the receiver's event loop; one mutex keeps close() from clearing the pointer
 * mid-post.
 */
#include "ground/AnswerChannel.h"

#include <QMetaObject>

void AnswerChannel::post(std::function<void()> answer) {
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(answer), Qt::QueuedConnection);
}

void AnswerChannel::close() {
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}
