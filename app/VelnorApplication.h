// The application object: the program-wide look, the error box, and a clean exit
// on SIGTERM, SIGINT and SIGHUP.
#pragma once

#include <QApplication>

#include <functional>

class VelnorApplication : public QApplication {
    Q_OBJECT
public:
    VelnorApplication(int& argc, char** argv);
    ~VelnorApplication() override;

    // The error box, waiting for OK: for the start and the end, when nothing else runs.
    static void showErrorBox(const QString& message);
    // The same box without an event loop of its own, for errors that escape a
    // handler while the program goes on: a waiting exchange still ends on time.
    static void openErrorBox(const QString& message);
    // Runs `work`; an Exception it raises is shown in the error box, `beforeBox` run
    // first where given. False then.
    static bool guarded(const std::function<void()>& work,
                        const std::function<void()>& beforeBox = {});

    // The end was asked for by a signal or by the session, not by the user at the
    // window: nobody is there to press OK.
    bool endIsUnattended() const { return m_unattended; }
    void markEndUnattended() { m_unattended = true; }

signals:
    void terminationRequested();

private:
    void watchTerminationSignals();

    bool m_unattended = false;
};
