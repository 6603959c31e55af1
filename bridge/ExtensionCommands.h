#pragma once

#include "service/AnalyzableFieldVo.h"

#include <QList>
#include <QString>

class HttpServer;

// The working commands of the extension's command port: flows and steps,
// tags, dictionaries and rules, run records, result delivery, screenshots,
// mouse clicks, date conversion and the end of a recording. Each handler gets
// the request body as one JSON object and returns the reply envelope. A
// command during which the database refused a write answers
// ResponseResult::writeFailed(), and the user is shown one notice for it.
class ExtensionCommands
{
public:
    // The window that "finishReversion" brings to the front, by its title.
    static constexpr const char* MAIN_WINDOW_TITLE = "MainWindow";

    // Adds every working command to the server's table.
    static void registerAll(HttpServer& server);

    // The folder beside which the screenshot folder "temp" lies: the
    // program's folder unless a test set another ("" restores the default).
    static void setScreenshotBaseDir(const QString& dir);
    static QString screenshotDir();

    // Whether a step id may name a screenshot file: letters, digits, "-" and
    // "_" only, and not empty.
    static bool isPlainScriptId(const QString& scriptId);

    // The fields the extension can analyse, in the order served.
    static QList<AnalyzableFieldVo> analyzableFields();
};
