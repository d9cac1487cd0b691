// The toolkit floor: a Qt 6 Widgets window of the client's size with a tray icon and
// none of the client's logic (no timers, no exchange, no options file). Prints the
// wall-clock time (ns) at which it first became active or was first painted.
//   velnor_floor             the bare window
//   velnor_floor --text      with one line of text
//   velnor_floor --controls  with the client's controls: the menu bar and its two
//                            menus, the three groups, the labels, the two edits, the
//                            two check boxes, in the client's font and style
#include "app/ClassicStyle.h"
#include "app/GroupBox.h"
#include "app/ProgramIcon.h"
#include "ground/BenchMoments.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

void reportActive() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::printf("active %lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fflush(stdout);
    benchMoment("painted");
    // Queued behind the rest of that first paint.
    QTimer::singleShot(0, [] { benchMoment("drawn"); });
}

template <typename Base> class FloorWindow : public Base {
protected:
    bool event(QEvent* e) override {
        // Active, or painted on screen where nobody hands out the focus: the client
        // starts its first update at whichever comes first, too.
        if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Paint) && !m_reported) {
            m_reported = true;
            reportActive();
        }
        return Base::event(e);
    }

private:
    bool m_reported = false;
};

// The same widgets, fonts and style as the client's window, laid out as it is.
void buildControls(QMainWindow& w) {
    const QFont font = ClassicStyle::windowFont();
    w.setFont(font);
    w.setProperty(ClassicStyle::kScaleProperty, QFontMetrics(font).height() / 13.0);
    const double scale = QFontMetrics(font).height() / 13.0;
    auto s = [scale](int v) { return qRound(v * scale); };
    auto* central = new QWidget(&w);
    central->setFixedSize(s(263), s(190));
    w.setCentralWidget(central);
    auto* g1 = new GroupBox(QStringLiteral("User Information"), central);
    g1->setGeometry(0, 0, s(263), s(79));
    (new QLabel(QStringLiteral("User Name"), g1))->move(s(7), s(16));
    (new QLabel(QStringLiteral("Password"), g1))->move(s(135), s(16));
    (new QLineEdit(g1))->setGeometry(s(7), s(32), s(121), s(21));
    auto* password = new QLineEdit(g1);
    password->setGeometry(s(135), s(32), s(121), s(21));
    password->setEchoMode(QLineEdit::Password);
    (new QCheckBox(QStringLiteral("Start Minimized"), g1))->setGeometry(s(7), s(56), s(101), s(17));
    (new QCheckBox(QStringLiteral("Load on startup"), g1))
        ->setGeometry(s(135), s(56), s(106), s(17));
    auto* g2 = new GroupBox(QStringLiteral("Connection Information"), central);
    g2->setGeometry(0, s(79), s(263), s(73));
    auto* stack = new QVBoxLayout(g2);
    stack->setContentsMargins(s(2), s(15), s(2), 0);
    stack->setSpacing(0);
    for (const char* text : {"dns Name :", "Remote IP:", "Local IP :"})
        stack->addWidget(new QLabel(QLatin1String(text), g2));
    stack->addStretch(1);
    auto* g3 = new GroupBox(QStringLiteral("Status"), central);
    g3->setGeometry(0, s(152), s(263), s(38));
    (new QLabel(g3))->setGeometry(s(2), s(15), s(259), s(21));
    QMenu* file = w.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Update"));
    file->addAction(QStringLiteral("Exit"));
    w.menuBar()->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
    w.setFixedSize(s(263), w.menuBar()->sizeHint().height() + s(190));
}

} // namespace

int main(int argc, char** argv) {
    benchMoment("main");
    QApplication app(argc, argv);
    benchMoment("application");
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    std::unique_ptr<QWidget> window;
    if (mode == "--controls") {
        ClassicStyle::install();
        auto* w = new FloorWindow<QMainWindow>;
        buildControls(*w);
        window.reset(w);
    } else {
        window = std::make_unique<FloorWindow<QWidget>>();
        window->setFixedSize(263, 209);
        if (mode == "--text")
            (new QLabel(QStringLiteral("User Information"), window.get()))->move(8, 8);
    }
    benchMoment("controls");
    window->setWindowTitle(QStringLiteral("Floor"));
    window->setWindowIcon(programIcon());
    QSystemTrayIcon tray{programIcon()};
    tray.show();
    benchMoment("tray");
    benchMoment("window");
    window->show();
    benchMoment("shown");
    return app.exec();
}
