#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace TestSupport
{
// Saves a picture of the widget as <name><suffix>.png into
// $VELMORA_SCREENSHOT_DIR, which scripts/screenshots.sh sets when it renders
// the README pictures under a virtual display; the suffix
// ($VELMORA_SCREENSHOT_SUFFIX, may be empty) names the screen size of a second
// run. Without the folder variable nothing is written, so ordinary test runs
// leave no files behind. Returns the path written, or "".
inline QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VELMORA_SCREENSHOT_DIR"));
    if (dir.isEmpty() || !widget)
        return QString();
    QDir().mkpath(dir);
    // Let pending layouts run first (a table places its new cell widgets on
    // its next layout pass), so the picture shows what the user would see.
    QCoreApplication::processEvents();
    const QString suffix = QString::fromLocal8Bit(qgetenv("VELMORA_SCREENSHOT_SUFFIX"));
    const QString path = dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
    // Quality 0 is PNG's strongest compression: the pictures are committed.
    return widget->grab().save(path, "PNG", 0) ? path : QString();
}
}
