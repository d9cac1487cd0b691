// The platform's style with the check box metrics of the window's design: a
// 13-pixel box close to its caption, scaled like the rest of the layout.
#pragma once

#include <QProxyStyle>

class ClassicStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ClassicStyle(double scale) : m_scale(scale) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    double m_scale;
};
