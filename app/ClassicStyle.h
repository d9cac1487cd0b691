// The platform's style with the check box metrics of the window's design: a
// 13-pixel box close to its caption, scaled like the rest of the window's layout
// (the window's kScaleProperty), drawn in lines that every palette shows, and "*"
// for the password edit.
#pragma once

#include <QProxyStyle>

class ClassicStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr char kScaleProperty[] = "velnorLayoutScale";
    // The application's look: this style, and faces of the designed font's width
    // where it is missing.
    static void install();
    // The window's font: the designed face at the size of the desktop's general
    // font (the application font that the platform theme gives), never below the
    // designed 8 points.
    static QFont windowFont();
    // The line of a group's frame and of a check box: halfway between the
    // background and its text, so that it stands out on a light and a dark palette.
    static QColor frameColor(const QPalette& palette);
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
