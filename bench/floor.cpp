// The toolkit floor: a Qt 6 Widgets window of the client's size with a tray icon,
// nothing else. Prints the wall-clock time (ns) at which it first became active.
// With --text it also shows one line of text, the floor of a window with captions.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>
#include <ctime>

class FloorWindow : public QWidget {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowActivate && !m_reported) {
            m_reported = true;
            timespec t{};
            clock_gettime(CLOCK_REALTIME, &t);
            std::printf("active %lld\n",
                        static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
            std::fflush(stdout);
        }
        return QWidget::event(e);
    }

private:
    bool m_reported = false;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FloorWindow w;
    w.setWindowTitle(QStringLiteral("Floor"));
    w.setFixedSize(263, 209);
    if (argc > 1 && qstrcmp(argv[1], "--text") == 0)
        (new QLabel(QStringLiteral("User Information"), &w))->move(8, 8);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    w.show();
    return app.exec();
}
