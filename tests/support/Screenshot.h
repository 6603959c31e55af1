#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace TestSupport
{
// Saves a picture of the widget as <name>.png into $VELMORA_SCREENSHOT_DIR,
// which scripts/screenshots.sh sets when it renders the README pictures under
// a virtual display. Without that variable nothing is written, so ordinary
// test runs leave no files behind. Returns the path written, or "".
inline QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VELMORA_SCREENSHOT_DIR"));
    if (dir.isEmpty() || !widget)
        return QString();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}
}
