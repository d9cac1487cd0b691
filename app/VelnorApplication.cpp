#include "app/VelnorApplication.h"

#include "app/ClassicStyle.h"
#include "errors/Exceptions.h"
#include "start/TerminationSignals.h"
#include "texts/Texts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>

#include <memory>
#include <unistd.h>

VelnorApplication::~VelnorApplication() = default;

VelnorApplication::VelnorApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ClassicStyle::install();
    watchTerminationSignals();
}

void VelnorApplication::watchTerminationSignals() {
    // The entry point has caught them already; a test's own application object
    // catches them here.
    const int fd = catchTerminationSignals();
    if (fd < 0)
        return;
    // A signal that came before the event loop ran waits in the pipe: the notifier
    // sees it as soon as the loop starts.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
        char buffer[16];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        m_unattended = true;
        emit terminationRequested();
    });
}

namespace {

QMessageBox* newErrorBox(const QString& message, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(Texts::kApplicationTitle),
                                Texts::errorBoxText(message), QMessageBox::Ok, parent);
    // The message may hold a path or a server's words: never markup.
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    return box;
}

} // namespace

void VelnorApplication::showErrorBox(const QString& message) {
    std::unique_ptr<QMessageBox> box(newErrorBox(message, nullptr));
    // A session that ends the program while the box waits (a logout) must not wait
    // for a user who is not there: the signal closes the box, and the program ends.
    if (auto* app = qobject_cast<VelnorApplication*>(qApp))
        connect(app, &VelnorApplication::terminationRequested, box.get(), &QDialog::reject);
    box->exec();
}

void VelnorApplication::openErrorBox(const QString& message) {
    QWidget* mainWindow = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow"))
            mainWindow = w;
    QMessageBox* box = newErrorBox(message, mainWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
}

bool VelnorApplication::guarded(const std::function<void()>& work,
                                const std::function<void()>& beforeBox) {
    try {
        work();
        return true;
    } catch (const Exception& e) {
        if (beforeBox)
            beforeBox();
        showErrorBox(e.Message);
        return false;
    }
}
