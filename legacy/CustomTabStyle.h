#pragma once

#include <QProxyStyle>

// Tab painting of the older main window: 150 x 50 tabs, the selected one
// filled dark blue, the others white, labels horizontal and centred in KaiTi.
class CustomTabStyle : public QProxyStyle
{
    Q_OBJECT
public:
    CustomTabStyle();
    ~CustomTabStyle() override;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};
