// The application object: the one outer handler that turns an escaping Exception
// into the error box, and a clean exit on SIGTERM, SIGINT and SIGHUP.
#pragma once

#include <QApplication>

class VelnorApplication : public QApplication {
    Q_OBJECT
public:
    VelnorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    static void showErrorBox(const QString& message);
    // Runs `work`; an Exception it raises is shown in the error box. False then.
    static bool guarded(const std::function<void()>& work);

signals:
    void terminationRequested();

private:
    void watchTerminationSignals();
};
