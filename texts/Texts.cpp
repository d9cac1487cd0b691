#include "texts/Texts.h"

#include <QStringList>

namespace Texts {

namespace {

// The locale's long time format without its time zone ("t" outside quotes).
QString longTimeWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

QString updated(const QDateTime& when, const QLocale& locale) {
    QString text = QStringLiteral("Updated ") + locale.toString(when.date(), QLocale::ShortFormat);
    const QTime t = when.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += QLatin1Char(' ') + locale.toString(when.time(), longTimeWithoutZone(locale));
    return text;
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString aboutText(const QString& webHost) {
    return QStringList{
        QStringLiteral("Velnor Client Version ") + QLatin1String(kVersion),
        QStringLiteral("For automatic IP updates"),
        QStringLiteral("on the dns services"),
        QStringLiteral(" on ") + webHost,
        QStringLiteral("Made by the Velnor Client developers"),
        QStringLiteral("Free software, offered as it is"),
        QStringLiteral("without warranty of any kind"),
    }
        .join(QLatin1Char('\n'));
}

} // namespace Texts
