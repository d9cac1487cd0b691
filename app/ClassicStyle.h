// The platform's style with the check box metrics of the window's design: a
// 13-pixel box close to its caption, scaled like the rest of the window's layout
// (the window's kScaleProperty), and "*" for the password edit.
#pragma once

#include <QProxyStyle>

class ClassicStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr char kScaleProperty[] = "velnorLayoutScale";
    // The application's look: this style, and faces of the designed font's width
    // where it is missing.
    static void install();
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
