#include "ClassicStyle.h"

#include <QApplication>
#include <QWidget>

namespace {

double layoutScale(const QWidget* widget) {
    const QVariant scale =
        widget ? widget->window()->property(ClassicStyle::kScaleProperty) : QVariant();
    return scale.isValid() ? scale.toDouble() : 1.0;
}

} // namespace

void ClassicStyle::install() {
    // Where the designed face is missing, prefer faces of its width over Qt's
    // general default, whose wider letters the fixed layout would cut off.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Arial")});
    // The application owns its style, so no widget outlives the one it draws with.
    if (!qobject_cast<ClassicStyle*>(QApplication::style()))
        QApplication::setStyle(new ClassicStyle);
}

int ClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return qRound(13 * layoutScale(widget));
    case PM_CheckBoxLabelSpacing:
        return qRound(2 * layoutScale(widget));
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int ClassicStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    switch (hint) {
    // The password edit shows every character as "*".
    case SH_LineEdit_PasswordCharacter:
        return '*';
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
