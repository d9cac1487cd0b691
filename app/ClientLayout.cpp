#include "app/ClientLayout.h"

#include "app/GroupBox.h"
#include "app/LineStack.h"
#include "app/MenuKeys.h"
#include "app/SingleLineEdit.h"
#include "app/StatusLine.h"
#include "app/Tfrm_client.h"
#include "settings/IniFile.h"
#include "texts/Texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>

#include <algorithm>

namespace {

void buildControls(Tfrm_client& w) {
    auto* central = new QWidget(&w);
    w.setCentralWidget(central);

    w.GroupBox1 = new GroupBox(QString::fromUtf8(Texts::kUserInformation), central);
    w.Label1 = new QLabel(QString::fromUtf8(Texts::kUserName), w.GroupBox1);
    w.Label2 = new QLabel(QString::fromUtf8(Texts::kPassword), w.GroupBox1);
    // No more than the options file gives back, so nothing typed is cut off later.
    w.EditName = new SingleLineEdit(IniFile::kMaxValue, w.GroupBox1);
    w.EditPassWord = new SingleLineEdit(IniFile::kMaxValue, w.GroupBox1);
    w.EditPassWord->setEchoMode(QLineEdit::Password);
    w.CheckBoxStartMinimize = new QCheckBox(QString::fromUtf8(Texts::kStartMinimized), w.GroupBox1);
    w.CheckBoxAutoRun = new QCheckBox(QString::fromUtf8(Texts::kLoadOnStartup), w.GroupBox1);
    // A screen reader names each edit by its caption.
    w.Label1->setBuddy(w.EditName);
    w.Label2->setBuddy(w.EditPassWord);

    w.GroupBox2 = new GroupBox(QString::fromUtf8(Texts::kConnectionInformation), central);
    // Inside the frame: below its caption, clear of its edges (placeControls sizes it).
    auto* stack = new LineStack(w.GroupBox2, 0);
    w.LabelDnsName = new QLabel(QString::fromUtf8(Texts::kDnsNameLine), w.GroupBox2);
    w.LabelDnsName->setWordWrap(true);
    w.LabelRemoteIP = new QLabel(QString::fromUtf8(Texts::kRemoteIpLine), w.GroupBox2);
    w.LabelRemoteIP->setWordWrap(true);
    w.LabelLocalIP = new QLabel(QString::fromUtf8(Texts::kLocalIpLine), w.GroupBox2);
    for (QLabel* l : {w.LabelDnsName, w.LabelRemoteIP, w.LabelLocalIP}) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stack->addWidget(l);
    }

    w.GroupBox3 = new GroupBox(QString::fromUtf8(Texts::kStatus), central);
    w.LabelStatus = new StatusLine(w.GroupBox3);

    // Replies, error texts and file paths come from outside: shown as their
    // characters, never read as markup that could fetch or hide anything.
    for (QLabel* l : {w.Label1, w.Label2, w.LabelDnsName, w.LabelRemoteIP, w.LabelLocalIP,
                      static_cast<QLabel*>(w.LabelStatus)})
        l->setTextFormat(Qt::PlainText);

    QWidget::setTabOrder(w.EditName, w.EditPassWord);
    QWidget::setTabOrder(w.EditPassWord, w.CheckBoxStartMinimize);
    QWidget::setTabOrder(w.CheckBoxStartMinimize, w.CheckBoxAutoRun);
    w.EditName->setFocus();

    QObject::connect(w.EditName, &QLineEdit::textChanged, &w, &Tfrm_client::EditNameChange);
    QObject::connect(w.EditPassWord, &QLineEdit::textChanged, &w, &Tfrm_client::EditPassWordChange);
    QObject::connect(w.CheckBoxStartMinimize, &QCheckBox::toggled, &w,
                     &Tfrm_client::CheckBoxStartMinimizeClick);
    QObject::connect(w.CheckBoxAutoRun, &QCheckBox::toggled, &w,
                     &Tfrm_client::CheckBoxAutoRunClick);
}

// Every position and size of the design, at `scale`: at the build, and again when
// the desktop's text size changes while the program runs.
void placeControls(Tfrm_client& w, double scale) {
    auto s = [scale](int v) { return qRound(v * scale); };
    auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(s(left), s(top), s(width), s(height));
    };
    w.centralWidget()->setFixedSize(s(263), s(190));
    place(w.GroupBox1, 0, 0, 263, 79);
    w.Label1->move(s(7), s(16));
    w.Label1->adjustSize();
    w.Label2->move(s(135), s(16));
    w.Label2->adjustSize();
    place(w.EditName, 7, 32, 121, 21);
    place(w.EditPassWord, 135, 32, 121, 21);
    place(w.CheckBoxStartMinimize, 7, 56, 97, 17);
    place(w.CheckBoxAutoRun, 135, 56, 106, 17);
    // The designed widths fit the designed face; another face may need more, and
    // the row has room up to the next column and the group's edge.
    w.CheckBoxStartMinimize->resize(
        std::clamp(w.CheckBoxStartMinimize->sizeHint().width(), s(97), s(135) - s(7) - 1),
        w.CheckBoxStartMinimize->height());
    w.CheckBoxAutoRun->resize(
        std::clamp(w.CheckBoxAutoRun->sizeHint().width(), s(106), s(263) - s(135) - 1),
        w.CheckBoxAutoRun->height());

    place(w.GroupBox2, 0, 79, 263, 73);
    auto* stack = static_cast<LineStack*>(w.GroupBox2->layout());
    stack->setMinLineHeight(s(13));
    stack->setContentsMargins(s(2), s(15), s(2), s(2));

    place(w.GroupBox3, 0, 152, 263, 38);
    place(w.LabelStatus, 2, 15, 259, 21);
}

void buildMenu(Tfrm_client& w) {
    w.menuBar()->setFocusPolicy(Qt::NoFocus);
    w.File1 = w.menuBar()->addMenu(QString::fromUtf8(Texts::kFileMenu));
    w.Update1 = w.File1->addAction(QString::fromUtf8(Texts::kUpdateItem));
    w.Exit1 = w.File1->addAction(QString::fromUtf8(Texts::kExitItem));
    w.Help1 = w.menuBar()->addMenu(QString::fromUtf8(Texts::kHelpMenu));
    w.About1 = w.Help1->addAction(QString::fromUtf8(Texts::kAboutItem));
    QObject::connect(w.Update1, &QAction::triggered, &w, &Tfrm_client::Update1Click);
    QObject::connect(w.Exit1, &QAction::triggered, &w, &Tfrm_client::Exit1Click);
    QObject::connect(w.About1, &QAction::triggered, &w, &Tfrm_client::About1Click);
    // The captions carry no access character, so the menus' keys are set here;
    // in an edit they come first, so no letter is typed instead.
    MenuKeys::attach(w.menuBar(), w.File1,
                     {QKeySequence(Qt::ALT | Qt::Key_F), QKeySequence(Qt::Key_F10)});
    MenuKeys::attach(w.menuBar(), w.Help1, {QKeySequence(Qt::ALT | Qt::Key_H)});
}

void fixWindowSize(Tfrm_client& w, double scale) {
    // The client area stays 263 x 190 below the menu bar; the window cannot be resized.
    w.setFixedSize(qRound(263 * scale), w.menuBar()->sizeHint().height() + qRound(190 * scale));
}

} // namespace

namespace ClientLayout {

double scaleFor(const QFont& font) {
    // The layout was drawn for a 13-pixel text height; whatever font stands in
    // scales every position and size with it, so proportions stay the design's at
    // any size.
    const QFontMetrics fm(font);
    double scale = fm.height() / 13.0;
    // A face wider for its height than the designed one would cut the check boxes'
    // captions: then the layout grows until each fits the room its column gives
    // (126 design pixels, of which 15 are the box and its gap, a few the margins).
    for (const char* caption : {Texts::kStartMinimized, Texts::kLoadOnStartup})
        scale = std::max(scale, (fm.horizontalAdvance(QString::fromUtf8(caption)) + 6) / 111.0);
    return scale;
}

QSize windowSizeFor(const QFont& font) {
    const double scale = scaleFor(font);
    // The menu bar is a line of the text and its margins; the frame a few pixels.
    const int menu = QFontMetrics(font).height() + 8;
    return {qRound(263 * scale) + 16, qRound(190 * scale) + menu + 40};
}

QFont fitting(const QFont& font, const QSize& room) {
    QFont fitted = font;
    // A tenth smaller at a time, a bounded number of times.
    for (int step = 0; step < 64; ++step) {
        const QSize size = windowSizeFor(fitted);
        if (size.width() <= room.width() && size.height() <= room.height())
            break;
        if (fitted.pointSizeF() > 0) {
            if (fitted.pointSizeF() <= 8)
                break;
            fitted.setPointSizeF(std::max(8.0, fitted.pointSizeF() * 0.9));
        } else {
            if (fitted.pixelSize() <= 11)
                break;
            fitted.setPixelSize(std::max(11, int(fitted.pixelSize() * 0.9)));
        }
    }
    return fitted;
}

void build(Tfrm_client& window, double scale) {
    buildControls(window);
    buildMenu(window);
    place(window, scale);
}

void place(Tfrm_client& window, double scale) {
    placeControls(window, scale);
    fixWindowSize(window, scale);
}

} // namespace ClientLayout
