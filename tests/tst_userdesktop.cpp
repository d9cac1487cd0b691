// The window on the desktop its user set up: their font size, a dark or a light
// palette, the keyboard in the menus, a screen reader, and texts longer than the
// design's lines. Offscreen.
#include "app/ClassicStyle.h"
#include "app/ClientLayout.h"
#include "app/DesktopLook.h"
#include "app/GroupBox.h"
#include "app/LxqtFont.h"
#include "app/StatusLine.h"
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "desktop/XSettings.h"
#include "support/ModalCloser.h"
#include "support/TestData.h"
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
#include <QMessageBox>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The bytes of an XSETTINGS property, as a manager writes them in its byte order:
// strings and integers, each (name, value).
QByteArray xsettingsBytes(const QList<QPair<QByteArray, QByteArray>>& strings,
                          const QList<QPair<QByteArray, qint32>>& integers = {},
                          bool bigEndian = false) {
    QByteArray b;
    const auto number = [&b, bigEndian](quint32 v, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (bigEndian ? size - 1 - i : i);
            b += char((v >> shift) & 0xff);
        }
    };
    const auto padded = [&b](const QByteArray& text) {
        b += text;
        b += QByteArray((4 - text.size() % 4) % 4, '\0');
    };
    b += char(bigEndian ? 1 : 0);
    b += QByteArray(3, '\0');
    number(7, 4); // the serial
    number(quint32(strings.size() + integers.size()) + 1, 4);
    // A colour first, which the reader passes over.
    b += char(2);
    b += '\0';
    number(9, 2);
    padded("Net/Color");
    number(0, 4);
    number(0xffff, 2), number(0, 2), number(0, 2), number(0xffff, 2);
    for (const auto& [name, value] : strings) {
        b += char(1);
        b += '\0';
        number(quint32(name.size()), 2);
        padded(name);
        number(0, 4);
        number(quint32(value.size()), 4);
        padded(value);
    }
    for (const auto& [name, value] : integers) {
        b += '\0';
        b += '\0';
        number(quint32(name.size()), 2);
        padded(name);
        number(0, 4);
        number(quint32(value), 4);
    }
    return b;
}

// The application palette, put back when the test ends.
struct SavedPalette {
    QPalette saved = QApplication::palette();
    ~SavedPalette() { QApplication::setPalette(saved); }
};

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

    // The desktop's XSETTINGS as a manager writes them, in either byte order; bytes
    // that are no settings are none, whatever they claim.
    // clang-format off
    void xsettingsAreRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("font");
        QTest::addColumn<int>("preferDark");
        const QByteArray both = xsettingsBytes({{"Gtk/FontName", "Sans 16"}, {"Net/ThemeName", "Adwaita-dark"}},
                                               {{"Gtk/ApplicationPreferDarkTheme", 1}});
        QTest::newRow("least significant byte first") << both << true << QByteArray("Sans 16") << 1;
        QTest::newRow("most significant byte first")
            << xsettingsBytes({{"Gtk/FontName", "Sans 16"}}, {{"Gtk/ApplicationPreferDarkTheme", 1}}, true)
            << true << QByteArray("Sans 16") << 1;
        QTest::newRow("no settings") << xsettingsBytes({}) << true << QByteArray() << 0;
        QTest::newRow("cut short") << both.left(both.size() - 3) << false << QByteArray() << 0;
        QTest::newRow("too short for a header") << QByteArray(8, '\0') << false << QByteArray() << 0;
        QByteArray countTooLarge = both;
        countTooLarge[8] = char(0xff);
        countTooLarge[9] = char(0xff);
        QTest::newRow("more settings claimed than the bytes hold") << countTooLarge << false << QByteArray() << 0;
        QByteArray unknownKind = both;
        unknownKind[12] = char(7);
        QTest::newRow("a kind of value that does not exist") << unknownKind << false << QByteArray() << 0;
    }
    // clang-format on
    void xsettingsAreRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        QFETCH(QByteArray, font);
        QFETCH(int, preferDark);
        const std::optional<XSettings::Values> values = XSettings::parse(bytes);
        QCOMPARE(values.has_value(), read);
        if (!values)
            return;
        QCOMPARE(values->strings.value("Gtk/FontName"), font);
        QCOMPARE(values->integers.value("Gtk/ApplicationPreferDarkTheme"), preferDark);
        QVERIFY(!values->strings.contains("Net/Color"));
    }

    // A Pango font description gives its size last, in points or with "px" in pixels.
    // clang-format off
    void pangoSizes_data() {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<double>("points"); // 0: none
        QTest::newRow("family and size") << QByteArray("Sans 16") << 16.0;
        QTest::newRow("style words") << QByteArray("Noto Sans Bold Italic 11") << 11.0;
        QTest::newRow("a fraction") << QByteArray("Cantarell 10.5") << 10.5;
        QTest::newRow("pixels") << QByteArray("Sans 16px") << 12.0;
        QTest::newRow("no size") << QByteArray("Sans") << 0.0;
        QTest::newRow("a family that ends in a word") << QByteArray("DejaVu Sans") << 0.0;
        QTest::newRow("no font dialog's size") << QByteArray("Sans 500") << 0.0;
        QTest::newRow("nothing") << QByteArray() << 0.0;
    }
    // clang-format on
    void pangoSizes() {
        QFETCH(QByteArray, description);
        QFETCH(double, points);
        QCOMPARE(Look::pangoPoints(description).value_or(0.0), points);
    }

    // A GTK theme is dark by its name or by the desktop's wish for dark programs.
    // clang-format off
    void gtkThemesLightAndDark_data() {
        QTest::addColumn<QByteArray>("theme");
        QTest::addColumn<int>("preferDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Adwaita") << QByteArray("Adwaita") << 0 << false;
        QTest::newRow("Adwaita-dark") << QByteArray("Adwaita-dark") << 0 << true;
        QTest::newRow("Greybird-Dark") << QByteArray("Greybird-Dark") << 0 << true;
        QTest::newRow("a dark variant by name") << QByteArray("Mint-Y:dark") << 0 << true;
        QTest::newRow("dark programs asked for") << QByteArray("Adwaita") << 1 << true;
        QTest::newRow("a name with dark inside") << QByteArray("Darkish-Blue") << 0 << false;
    }
    // clang-format on
    void gtkThemesLightAndDark() {
        QFETCH(QByteArray, theme);
        QFETCH(int, preferDark);
        QFETCH(bool, dark);
        XSettings::Values v;
        v.strings.insert("Net/ThemeName", theme);
        v.integers.insert("Gtk/ApplicationPreferDarkTheme", preferDark);
        QCOMPARE(Look::gtkDark(v), dark);
    }

    // LXQt's palette, from its [Palette] section: the window's colour and the named
    // ones beside it; without a valid window colour, none.
    void lxqtSettingsPalette() {
        const auto palette = [](const char* file) {
            return LxqtFont::paletteFromSettings(
                testData(QStringLiteral("lxqt/") + QLatin1String(file)));
        };
        const std::optional<QPalette> dark = palette("dark-palette.conf");
        QVERIFY(dark);
        QCOMPARE(dark->color(QPalette::Window), QColor("#31363b"));
        QCOMPARE(dark->color(QPalette::Base), QColor("#232629"));
        QCOMPARE(dark->color(QPalette::WindowText), QColor("#eff0f1"));
        QCOMPARE(dark->color(QPalette::ButtonText), QColor("#eff0f1"));
        QCOMPARE(dark->color(QPalette::Highlight), QColor("#3daee9"));
        QCOMPARE(dark->color(QPalette::Link), QColor("#2980b9"));
        QVERIFY(Look::isDark(*dark));
        const std::optional<QPalette> windowOnly = palette("window-only-palette.conf");
        QVERIFY(windowOnly);
        // The text stands out from a dark window even where the file names no colour for it.
        QVERIFY(Look::isDark(*windowOnly));
        QVERIFY(!palette("bad-palette.conf"));
        QVERIFY(!palette("qt6.conf"));
    }

    // A window near the screen's corner that grows with a larger text stays whole on
    // the screen; so does an open error box, which takes the new size too.
    void aGrowingWindowStaysOnTheScreen() {
        DesktopFont desktop(10);
        WindowFixture f;
        Tfrm_client& w = f.open();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect room = w.screen()->availableGeometry();
        w.move(room.right() - w.frameGeometry().width() - 2,
               room.bottom() - w.frameGeometry().height() - 2);
        QVERIFY(room.contains(w.frameGeometry()));
        VelnorApplication::openErrorBox(QStringLiteral("Unable to write to /x/Options.ini"));
        QMessageBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible())
                box = b;
        QVERIFY(box);
        f.desktop.xsettingsBytes = xsettingsBytes({{"Gtk/FontName", "Sans 16"}});
        QEvent theme(QEvent::ThemeChange);
        QApplication::sendEvent(&w, &theme);
        QCOMPARE(w.font().pointSizeF(), 16.0);
        QVERIFY2(room.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())));
        QTRY_COMPARE(box->font().pointSizeF(), 16.0);
        box->close();
    }

    // On LXQt, its palette is the program's from the start, and follows the file.
    void lxqtsPaletteIsTakenAtTheStart() {
        SavedPalette palette;
        DesktopFont font(10);
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath("lxqt")));
        QVERIFY(QFile::copy(testData("lxqt/dark-palette.conf"), config.filePath("lxqt/lxqt.conf")));
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP"),
                         home = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CURRENT_DESKTOP", "LXQt");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        DesktopLook::takeAtStart();
        const QColor window = QApplication::palette().color(QPalette::Window);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        qputenv("XDG_CONFIG_HOME", home);
        QCOMPARE(window, QColor("#31363b"));
    }

    // While the program runs, the desktop's font and light or dark theme (the GTK
    // desktops' XSETTINGS, read at the toolkit's notice) reach the window whole: at
    // each size it is laid out as a start at that size lays it out, and the palette
    // turns dark and back.
    void theDesktopsLookIsFollowedLive() {
        DesktopFont desktop(10);
        SavedPalette palette;
        WindowFixture f;
        Tfrm_client& w = f.open();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize at10 = w.size();
        const QPalette light = QApplication::palette();
        f.desktop.xsettingsBytes =
            xsettingsBytes({{"Gtk/FontName", "Sans 16"}, {"Net/ThemeName", "Adwaita-dark"}});
        QEvent theme(QEvent::ThemeChange);
        QApplication::sendEvent(&w, &theme);
        QCOMPARE(w.font().pointSizeF(), 16.0);
        QVERIFY(Look::isDark(QApplication::palette()));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#323232"));
        const QSize live16 = w.size();
        QVERIFY2(live16.width() * 10 >= at10.width() * 14,
                 qPrintable(QString::number(live16.width())));
        {
            // A start at 16 points lays the window out the same.
            DesktopFont at16(QApplication::font().pointSizeF());
            WindowFixture g;
            Tfrm_client& fresh = g.open();
            QCOMPARE(live16, fresh.size());
            QCOMPARE(w.CheckBoxAutoRun->geometry(), fresh.CheckBoxAutoRun->geometry());
            QCOMPARE(w.LabelStatus->geometry(), fresh.LabelStatus->geometry());
            g.window.reset();
        }
        // The same settings again change nothing; back to 10 points and a light theme.
        // An open About box takes the size with the window.
        w.About1Click();
        QMessageBox* about = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                about = box;
        QVERIFY(about);
        QCOMPARE(about->font().pointSizeF(), 16.0);
        const QSize about16 = about->sizeHint();
        QApplication::sendEvent(&w, &theme);
        QCOMPARE(w.size(), live16);
        f.desktop.xsettingsBytes =
            xsettingsBytes({{"Gtk/FontName", "Sans 10"}, {"Net/ThemeName", "Adwaita"}});
        QApplication::sendEvent(&w, &theme);
        QCOMPARE(w.size(), at10);
        QTRY_COMPARE(about->font().pointSizeF(), 10.0);
        QVERIFY2(about->sizeHint().width() < about16.width(),
                 qPrintable(QString::number(about->sizeHint().width())));
        about->close();
        QCOMPARE(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));
        QVERIFY(!Look::isDark(QApplication::palette()));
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
