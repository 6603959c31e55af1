/*
 * A proxy style over the application's default style that gives every tab a fixed 150 by 50 size
 * and zero tab spacing, and paints the tab labels itself. A selected tab gets a blue filled
 * rectangle and any other tab a white one, with the text centred in black using a fixed font of
 * size 12. Tab drawing itself is passed to the base style.
 */
#include "legacy/CustomTabStyle.h"

#include <QPainter>
#include <QStyleOptionTab>

CustomTabStyle::CustomTabStyle() : QProxyStyle(static_cast<QStyle*>(nullptr)) {}

CustomTabStyle::~CustomTabStyle() = default;

QSize CustomTabStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    // This replaces the base size whatever the text length, so long labels are clipped to the
    // fixed size.
    if (type == QStyle::CT_TabBarTab)
        s = QSize(150, 50);
    return s;
}

int CustomTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == QStyle::PM_TabBarTabHSpace || metric == QStyle::PM_TabBarTabVSpace)
        return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void CustomTabStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    // The label step also paints the tab background, since the tab shape element falls through and
    // paints nothing.
    if (element == CE_TabBarTabLabel) {
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            const QRect rect = tab->rect;
            if (tab->state & QStyle::State_Selected) {
                // save and restore keep the fill brush from carrying over into later painting. The
                // font and pen set below are left on the painter.
                painter->save();
                painter->setBrush(QBrush(QColor(0, 78, 161))); // #004EA1
                painter->drawRect(rect);
                painter->restore();
            } else {
                painter->save();
                painter->setBrush(QBrush(Qt::white));
                painter->drawRoundedRect(rect, 0, 0);
                painter->restore();
            }
            QFont font(QStringLiteral("楷体"), 12, QFont::Normal, false);
            painter->setFont(font);
            painter->setPen(Qt::black);
            painter->drawText(rect, Qt::AlignCenter, tab->text);
        }
        return;
    }
    // The base style's tab drawing calls back into this style for the shape and label elements.
    if (element == CE_TabBarTab) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Every other element, the tab shape included, paints nothing.
}
