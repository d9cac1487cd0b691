// A host resolver with a fixed table, so that no test queries DNS. Names missing
// from the table do not resolve; names marked silent never answer.
#pragma once

#include "update/HostResolver.h"

#include <QHash>
#include <QSet>
#include <QTimer>

class FakeResolver : public HostResolver {
public:
    QHash<QString, quint32> table; // network byte order
    QSet<QString> silent;
    QStringList asked;

    void lookup(const QString& host, Callback done) override {
        asked.append(host);
        if (silent.contains(host)) {
            m_done = std::move(done);
            return;
        }
        std::optional<quint32> a;
        if (table.contains(host))
            a = table.value(host);
        // Answers from the event loop, as a real lookup does.
        m_done = std::move(done);
        QTimer::singleShot(0, &m_context, [this, a] {
            if (m_done) {
                auto d = std::move(m_done);
                m_done = nullptr;
                d(a);
            }
        });
    }
    void cancel() override { m_done = nullptr; }

private:
    Callback m_done;
    QObject m_context;
};
