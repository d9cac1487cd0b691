#include "app/ClassicStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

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

QFont ClassicStyle::windowFont() {
    constexpr double kDesignedPoints = 8.0;
    const QFont general = QApplication::font();
    double points = general.pointSizeF();
    // A theme may give its font in pixels; 72 points to the inch.
    if (points <= 0 && general.pixelSize() > 0)
        points = general.pixelSize() * 72.0 / 96.0;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(std::max(kDesignedPoints, points));
    return font;
}

QColor ClassicStyle::frameColor(const QPalette& palette) {
    const QColor back = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    return QColor((back.red() + text.red()) / 2, (back.green() + text.green()) / 2,
                  (back.blue() + text.blue()) / 2);
}

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The platform's box is outlined in a shade of the background, which a dark
    // palette all but hides: a square in the frames' line, the edit's colours inside.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = option->state & State_Enabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(frameColor(option->palette));
    painter->setBrush(enabled ? option->palette.base() : option->palette.window());
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    if (option->state & (State_On | State_NoChange)) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPen mark(option->palette.color(QPalette::Text));
        mark.setWidthF(std::max(1.5, box.width() / 7.0));
        painter->setPen(mark);
        const auto at = [&box](double x, double y) {
            return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
        };
        if (option->state & State_On) {
            const QPointF tick[] = {at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.30)};
            painter->drawPolyline(tick, 3);
        } else {
            painter->drawLine(at(0.25, 0.5), at(0.75, 0.5));
        }
    }
    painter->restore();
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
