#include "start/HeldMessages.h"

#include "texts/Texts.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};
QList<HeldMessage>* g_held = nullptr;

void holdWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_held->append({type, context.file ? context.file : "",
                        context.function ? context.function : "",
                        context.category ? context.category : "", context.line, text});
        return;
    }
    bool display = false;
    for (const HeldMessage& m : *g_held)
        display = display || m.text.contains(QLatin1String("connect to display")) ||
                  m.text.contains(QLatin1String("wl_display"));
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    std::fprintf(stderr, "velnor: %s\n", display ? Texts::kNoDisplay : qPrintable(firstLine));
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

namespace HeldMessages {

void hold() {
    if (!g_held)
        g_held = new QList<HeldMessage>;
    qInstallMessageHandler(holdWhileOpening);
}

void release() {
    qInstallMessageHandler(nullptr);
    if (!g_held)
        return;
    for (const HeldMessage& m : *g_held) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                         m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    delete g_held;
    g_held = nullptr;
}

} // namespace HeldMessages
