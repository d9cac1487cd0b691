// The window on the desktop its user set up: their font size, a dark or a light
// palette, the keyboard in the menus, a screen reader, and texts longer than the
// design's lines. Offscreen.
#include "app/ClassicStyle.h"
#include "app/ClientLayout.h"
#include "app/GroupBox.h"
#include "app/LxqtFont.h"
#include "app/StatusLine.h"
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "support/ModalCloser.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The application font that a platform theme would give, for one test.
struct DesktopFont {
    QFont saved = QApplication::font();
    explicit DesktopFont(double points) {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPointSizeF(points);
        QApplication::setFont(f);
    }
    ~DesktopFont() { QApplication::setFont(saved); }
};

// Whether `inner`, in `w`'s coordinates, lies inside `outer`'s rectangle.
bool inside(const QWidget* w, const QWidget* outer) {
    const QRect r(w->mapTo(outer->window(), QPoint(0, 0)), w->size());
    const QRect o(outer->mapTo(outer->window(), QPoint(0, 0)), outer->size());
    return o.contains(r);
}

// WCAG's relative luminance and contrast ratio.
double luminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette palette(QColor window, QColor text, QColor base) {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        // What a theme gives the platform's own shades: near the background.
        p.setColor(group, QPalette::Mid, window.lighter(window.lightness() < 128 ? 130 : 90));
    }
    return p;
}

} // namespace

class TestUserDesktop : public QObject {
    Q_OBJECT

private slots:
    // The window's text takes the desktop's size, never below the designed 8 points,
    // and the layout grows with it: nothing is cut, the menus speak the same size.
    // clang-format off
    void followsTheDesktopFont_data() {
        QTest::addColumn<double>("points");
        QTest::newRow("smaller than designed") << 6.0;
        QTest::newRow("designed") << 8.0;
        QTest::newRow("Qt's default") << 9.0;
        QTest::newRow("a desktop's default") << 11.0;
        QTest::newRow("large") << 14.0;
        QTest::newRow("very large") << 20.0;
    }
    // clang-format on
    void followsTheDesktopFont() {
        QFETCH(double, points);
        DesktopFont desktop(points);
        WindowFixture f;
        Tfrm_client& w = f.open();
        const double expected = std::max(8.0, points);
        QCOMPARE(w.font().pointSizeF(), expected);
        const QFontMetrics fm(w.font());
        const double scale = w.property(ClassicStyle::kScaleProperty).toDouble();
        QVERIFY(scale >= fm.height() / 13.0);
        QCOMPARE(w.centralWidget()->size(), QSize(qRound(263 * scale), qRound(190 * scale)));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.GroupBox2->layout()->activate();
        for (QLabel* caption : {w.Label1, w.Label2}) {
            QVERIFY(caption->width() >= caption->sizeHint().width());
            QVERIFY(inside(caption, w.GroupBox1));
        }
        for (QCheckBox* box : {w.CheckBoxStartMinimize, w.CheckBoxAutoRun}) {
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
            QVERIFY(inside(box, w.GroupBox1));
        }
        QVERIFY(w.CheckBoxStartMinimize->geometry().right() < w.CheckBoxAutoRun->geometry().left());
        for (QLineEdit* edit : {w.EditName, w.EditPassWord}) {
            // The text line and the frame above and below it.
            const int frame =
                edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
            QVERIFY2(edit->height() >= fm.height() + 2 * frame,
                     qPrintable(QString::number(edit->height()) + " < " +
                                QString::number(fm.height()) + " + 2 x " + QString::number(frame)));
            QVERIFY(inside(edit, w.GroupBox1));
        }
        for (GroupBox* group : {w.GroupBox1, w.GroupBox2, w.GroupBox3})
            QVERIFY(fm.horizontalAdvance(group->title()) + 4 * fm.averageCharWidth() <
                    group->width());
        for (QLabel* line : {w.LabelDnsName, w.LabelRemoteIP, w.LabelLocalIP}) {
            QVERIFY(line->height() >= fm.height());
            QVERIFY2(inside(line, w.GroupBox2), qPrintable(line->text()));
            QCOMPARE(line->toolTip(), QString());
        }
        QVERIFY(w.LabelStatus->height() >= fm.height());
        QVERIFY(inside(w.LabelStatus, w.GroupBox3));
        // One size for the window, its menu bar and the menus it opens.
        if (points >= 8.0) {
            QCOMPARE(w.menuBar()->font().pointSizeF(), expected);
            QCOMPARE(w.File1->font().pointSizeF(), expected);
        }
    }

    // LXQt's settings as its own Qt integration reads them: the [Qt] section's font,
    // a string in Qt's INI format; anything else names none.
    // clang-format off
    void lxqtSettingsFont_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("points"); // 0: no font
        QTest::addColumn<int>("pixels");
        QTest::newRow("as LXQt writes it") << "quoted.conf" << 16.0 << -1;
        QTest::newRow("Qt 6's longer form") << "qt6.conf" << 12.0 << -1;
        QTest::newRow("a size in pixels") << "pixels.conf" << -1.0 << 21;
        QTest::newRow("a BOM and CRLF lines") << "bom-crlf.conf" << 14.0 << -1;
        QTest::newRow("without its quotes: a list, no font") << "unquoted.conf" << 0.0 << 0;
        QTest::newRow("no font in [Qt]") << "no-font.conf" << 0.0 << 0;
        QTest::newRow("a font in another section") << "other-section.conf" << 0.0 << 0;
        QTest::newRow("not a font") << "garbage.conf" << 0.0 << 0;
        QTest::newRow("no size at all") << "zero.conf" << 0.0 << 0;
        // Sizes that no desktop's settings offer: the window would be nothing, or
        // larger than any screen.
        QTest::newRow("an infinite size") << "infinite.conf" << 0.0 << 0;
        QTest::newRow("a size that is no number") << "nan.conf" << 0.0 << 0;
        QTest::newRow("1e308 points") << "huge.conf" << 0.0 << 0;
        QTest::newRow("100000 points") << "large.conf" << 0.0 << 0;
        QTest::newRow("100000 pixels") << "large-pixels.conf" << 0.0 << 0;
        QTest::newRow("the largest a font dialog offers") << "largest.conf" << 72.0 << -1;
        QTest::newRow("no file") << "missing.conf" << 0.0 << 0;
    }
    // clang-format on
    void lxqtSettingsFont() {
        QFETCH(QString, file);
        QFETCH(double, points);
        QFETCH(int, pixels);
        const std::optional<QFont> font =
            LxqtFont::fromSettings(QStringLiteral(VELNOR_TEST_DATA "/lxqt/") + file);
        QCOMPARE(font.has_value(), points != 0.0);
        if (font) {
            QCOMPARE(font->pointSizeF(), points);
            QCOMPARE(font->pixelSize(), pixels);
        }
    }

    // The user's settings first, then the system's, and only on LXQt.
    void lxqtFontIsTheDesktops() {
        QTemporaryDir top;
        const QByteArray root = QFile::encodeName(top.path());
        const auto put = [&](const QString& folder, const QString& fixture) {
            QDir().mkpath(top.path() + folder + "/lxqt");
            QVERIFY(QFile::copy(QStringLiteral(VELNOR_TEST_DATA "/lxqt/") + fixture,
                                top.path() + folder + "/lxqt/lxqt.conf"));
        };
        put("/system", "qt6.conf");
        const QByteArray dirs = "relative:" + root + "/nowhere:" + root + "/system";
        const auto size = [&](const QByteArray& desktop, const QByteArray& configHome) {
            const std::optional<QFont> f =
                LxqtFont::generalFont(desktop, configHome, root + "/home", dirs);
            return f ? f->pointSizeF() : 0.0;
        };
        QCOMPARE(size("LXQt", root + "/user"), 12.0);
        put("/user", "no-font.conf");
        QCOMPARE(size("LXQt", root + "/user"), 12.0);
        QFile::remove(top.path() + "/user/lxqt/lxqt.conf");
        put("/user", "quoted.conf");
        QCOMPARE(size("LXQt", root + "/user"), 16.0);
        QCOMPARE(size("X-Generic:lxqt", root + "/user"), 16.0);
        // ~/.config where the variable is not an absolute path.
        put("/home/.config", "bom-crlf.conf");
        QCOMPARE(size("LXQt", "relative"), 14.0);
        QCOMPARE(size("XFCE", root + "/user"), 0.0);
        QCOMPARE(size("", root + "/user"), 0.0);
        QCOMPARE(LxqtFont::settingsFiles("/c", "/h", ""),
                 (QStringList{"/c/lxqt/lxqt.conf", "/etc/lxqt/lxqt.conf", "/etc/xdg/lxqt/lxqt.conf",
                              "/usr/share/lxqt/lxqt.conf"}));
    }

    // However large the desktop's font, the window stays whole on the screen: the
    // font is taken at the largest size whose window fits; one that fits stays.
    // clang-format off
    void aLargeFontKeepsTheWindowOnTheScreen_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("kept");
        QTest::newRow("16 points on 1024x768: kept") << 16.0 << QSize(1024, 768) << true;
        QTest::newRow("72 points on 1024x768") << 72.0 << QSize(1024, 768) << false;
        QTest::newRow("40 points on 800x600") << 40.0 << QSize(800, 600) << false;
        QTest::newRow("72 points on 3840x2160") << 72.0 << QSize(3840, 2160) << true;
    }
    // clang-format on
    void aLargeFontKeepsTheWindowOnTheScreen() {
        QFETCH(double, points);
        QFETCH(QSize, screen);
        QFETCH(bool, kept);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(points);
        const QFont fitted = ClientLayout::fitting(font, screen);
        QCOMPARE(fitted.pointSizeF() == points, kept);
        QVERIFY(fitted.pointSizeF() >= 8);
        // The window built in it lies within the screen.
        const QFont saved = QApplication::font();
        QApplication::setFont(fitted);
        WindowFixture f;
        Tfrm_client& w = f.open(1);
        QApplication::setFont(saved);
        QVERIFY2(w.width() + 16 <= screen.width() && w.height() + 40 <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
    }

    // The frames and the unticked boxes stand out from the background on a dark
    // and a light palette alike.
    // clang-format off
    void framesShowOnEveryPalette_data() {
        QTest::addColumn<QPalette>("colours");
        QTest::newRow("light") << palette(QColor(239, 239, 239), Qt::black, Qt::white);
        QTest::newRow("dark") << palette(QColor(49, 54, 59), QColor(239, 240, 241), QColor(35, 38, 41));
        QTest::newRow("black") << palette(Qt::black, Qt::white, Qt::black);
    }
    // clang-format on
    void framesShowOnEveryPalette() {
        QFETCH(QPalette, colours);
        WindowFixture f;
        Tfrm_client& w = f.open();
        w.setPalette(colours);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage image = w.grab().toImage();
        const QColor background = colours.color(QPalette::Window);
        auto at = [&](const QWidget* widget, QPoint p) {
            return image.pixelColor(widget->mapTo(&w, p) * image.devicePixelRatio());
        };
        // The group's left edge, below its caption.
        const QColor frame = at(w.GroupBox2, QPoint(0, w.GroupBox2->height() / 2));
        QVERIFY2(contrast(frame, background) >= 3.0,
                 qPrintable(frame.name() + " on " + background.name()));
        // The unticked box's outline.
        QStyleOptionButton option;
        option.initFrom(w.CheckBoxAutoRun);
        const QRect indicator = w.CheckBoxAutoRun->style()->subElementRect(
            QStyle::SE_CheckBoxIndicator, &option, w.CheckBoxAutoRun);
        const QColor outline =
            at(w.CheckBoxAutoRun, QPoint(indicator.left(), indicator.center().y()));
        QVERIFY2(contrast(outline, background) >= 3.0,
                 qPrintable(outline.name() + " on " + background.name()));
        // A tick shows against the box's inside.
        w.CheckBoxAutoRun->setChecked(true);
        const QImage ticked = w.CheckBoxAutoRun->grab().toImage();
        int marked = 0;
        for (int y = indicator.top() + 2; y < indicator.bottom() - 1; ++y)
            for (int x = indicator.left() + 2; x < indicator.right() - 1; ++x)
                marked += contrast(ticked.pixelColor(QPoint(x, y) * ticked.devicePixelRatio()),
                                   colours.color(QPalette::Base)) >= 3.0;
        QVERIFY(marked >= indicator.width());
    }

    // A long name or address stays inside its group: the lines below it keep their
    // place, and the whole text is the cut line's tooltip.
    // clang-format off
    void longLinesStayInsideTheirGroup_data() {
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("dnsCut");
        QTest::addColumn<bool>("remoteCut");
        QTest::newRow("short") << "Dns Name: joe.dyn.example" << "Remote: 192.0.2.1" << false << false;
        QTest::newRow("two lines fit") << "Dns Name: " + QString("word ").repeated(10).trimmed() << "Remote: 192.0.2.1" << false << false;
        QTest::newRow("many words") << "Dns Name: " + QString("word ").repeated(60).trimmed() << "Remote: 192.0.2.1" << true << false;
        QTest::newRow("one long word") << "Dns Name: " + QString("a").repeated(200) + ".example" << "Remote: 192.0.2.1" << true << false;
        QTest::newRow("both long") << "Dns Name: " + QString("word ").repeated(60).trimmed() << "Remote: " + QString("x ").repeated(200).trimmed() << true << true;
        QTest::newRow("markup") << "Dns Name: <b>" + QString("&amp; ").repeated(80) + "</b>" << "Remote: 192.0.2.1" << true << false;
    }
    // clang-format on
    void longLinesStayInsideTheirGroup() {
        QFETCH(QString, dns);
        QFETCH(QString, remote);
        QFETCH(bool, dnsCut);
        QFETCH(bool, remoteCut);
        WindowFixture f;
        Tfrm_client& w = f.open();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.LabelDnsName->setText(dns);
        w.LabelRemoteIP->setText(remote);
        w.LabelLocalIP->setText("Local: 192.0.2.2");
        w.GroupBox2->layout()->activate();
        const int frameTop = w.GroupBox2->fontMetrics().height() / 2;
        const QRect inner = w.GroupBox2->rect().adjusted(1, frameTop + 1, -1, -1);
        int top = 0;
        for (QLabel* line : {w.LabelDnsName, w.LabelRemoteIP, w.LabelLocalIP}) {
            QVERIFY2(inner.contains(line->geometry()), qPrintable(line->text().left(40)));
            QVERIFY(line->geometry().top() >= top);
            QVERIFY(line->height() >= line->fontMetrics().height());
            top = line->geometry().bottom() + 1;
        }
        auto tip = [](const QString& text) {
            return QString("<p style='white-space:pre-wrap'>" + text.toHtmlEscaped() + "</p>");
        };
        QCOMPARE(w.LabelDnsName->toolTip(), dnsCut ? tip(dns) : QString());
        QCOMPARE(w.LabelRemoteIP->toolTip(), remoteCut ? tip(remote) : QString());
        QCOMPARE(w.LabelLocalIP->toolTip(), QString());
        // What is shown is still the plain characters.
        QCOMPARE(w.LabelDnsName->text(), dns);
    }

    // Alt+F, Alt+H and F10 open their menu with its first item active; Enter, or the
    // letter its caption begins with, runs it; Escape closes. The bar's entries
    // carry their keys for assistive technologies.
    // clang-format off
    void theKeyboardRunsTheMenus_data() {
        QTest::addColumn<QKeySequence>("open");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("runs");
        QTest::newRow("Alt+F, Enter") << QKeySequence(Qt::ALT | Qt::Key_F) << "File" << QList<int>{Qt::Key_Return} << "Update";
        QTest::newRow("F10, Enter") << QKeySequence(Qt::Key_F10) << "File" << QList<int>{Qt::Key_Return} << "Update";
        QTest::newRow("Alt+F, U") << QKeySequence(Qt::ALT | Qt::Key_F) << "File" << QList<int>{Qt::Key_U} << "Update";
        QTest::newRow("Alt+F, Down, Up, Enter") << QKeySequence(Qt::ALT | Qt::Key_F) << "File" << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << "Update";
        QTest::newRow("Alt+F, Escape") << QKeySequence(Qt::ALT | Qt::Key_F) << "File" << QList<int>{Qt::Key_Escape} << "";
        QTest::newRow("Alt+F, Z") << QKeySequence(Qt::ALT | Qt::Key_F) << "File" << QList<int>{Qt::Key_Z, Qt::Key_Escape} << "";
        QTest::newRow("Alt+H, Enter") << QKeySequence(Qt::ALT | Qt::Key_H) << "Help" << QList<int>{Qt::Key_Return} << "About";
        QTest::newRow("Alt+H, A") << QKeySequence(Qt::ALT | Qt::Key_H) << "Help" << QList<int>{Qt::Key_A} << "About";
    }
    // clang-format on
    void theKeyboardRunsTheMenus() {
        QFETCH(QKeySequence, open);
        QFETCH(QString, menu);
        QFETCH(QList<int>, keys);
        QFETCH(QString, runs);
        WindowFixture f;
        Tfrm_client& w = f.open();
        // The items' work is not this test's: only which one runs.
        for (QAction* a : {w.Update1, w.Exit1, w.About1})
            a->disconnect(&w);
        QStringList ran;
        for (QAction* a : {w.Update1, w.Exit1, w.About1})
            connect(a, &QAction::triggered, this, [&ran, a] { ran << a->text(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        w.EditName->setFocus();
        QTRY_VERIFY(w.EditName->hasFocus());
        QTest::keySequence(w.EditName, open);
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        QCOMPARE(popup->title(), menu);
        QCOMPARE(popup->activeAction(), popup->actions().first());
        for (int key : keys)
            QTest::keyClick(popup, Qt::Key(key));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(ran, runs.isEmpty() ? QStringList() : QStringList{runs});
        QCOMPARE(w.EditName->text(), QString());
    }

    // What AT-SPI reads as the key binding of each entry on the bar.
    void theMenuKeysAreReadOut() {
        WindowFixture f;
        Tfrm_client& w = f.open();
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.menuBar());
        QVERIFY(bar);
        QStringList bindings;
        for (int i = 0; i < bar->childCount(); ++i)
            bindings << bar->child(i)->text(QAccessible::Name) + ": " +
                            bar->child(i)->text(QAccessible::Accelerator);
        QCOMPARE(bindings, (QStringList{"File: Alt+F", "Help: Alt+H"}));
    }

    // A screen reader speaks a notification that is shown: the status line is one,
    // shown anew with each outcome while the user is at the window; the passing
    // steps of an exchange, and a window in the background, stay quiet.
    void theStatusIsAnnounced() {
        WindowFixture f;
        Tfrm_client& w = f.open();
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(w.LabelStatus);
        QVERIFY(line);
        QCOMPARE(line->role(), QAccessible::Notification);
        auto* status = qobject_cast<StatusLine*>(w.LabelStatus);
        QVERIFY(status);
        QSignalSpy announced(status, &StatusLine::announced);
        w.NMHTTP1Status("Connection Failed");
        QCOMPARE(announced.size(), 0); // not on screen, not active
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        w.NMHTTP1AboutToSend();
        w.NMHTTP1Connect();
        QCOMPARE(announced.size(), 0);
        w.NMHTTP1Status("Connection Failed");
        w.NMHTTP1Failure(TNMHTTP::CmdPOST);
        QCOMPARE(announced.size(), 2);
        QCOMPARE(announced[0][0].toString(), QString("Connection Failed"));
        QCOMPARE(announced[1][0].toString(), QString("Failed"));
        QCOMPARE(line->text(QAccessible::Name), QString("Failed"));
        // Nothing visible changed: the line is the plain text, centred.
        QCOMPARE(w.LabelStatus->text(), QString("Failed"));
        QCOMPARE(w.LabelStatus->textFormat(), Qt::PlainText);
        QVERIFY(w.LabelStatus->alignment() & Qt::AlignHCenter);
    }
};

int main(int argc, char** argv) {
    VelnorApplication app(argc, argv);
    TestUserDesktop t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_userdesktop.moc"
