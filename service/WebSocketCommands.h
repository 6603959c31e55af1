#pragma once

#include <QString>

// Command names of the WebSocket channel to the extension: the "cmd" member
// of every message, in both directions. The services build the messages they
// send; the bridge carries them and reads what comes back.
inline const QString START_COLLECT_FLOW = QStringLiteral("startCollectFlow"); // sent: run a collect flow
inline const QString START_ENTER_FLOW = QStringLiteral("startEnterFlow");     // sent: run an enter flow
inline const QString START_VERIFY_FLOW = QStringLiteral("startVerifyFlow");   // sent: run a verify flow
inline const QString STOP_FLOW = QStringLiteral("stopFlow");                  // sent: stop a run
inline const QString START_REVISION = QStringLiteral("startRevision");        // sent: record a flow
inline const QString LOG = QStringLiteral("log");                             // received: one run-log line
inline const QString EXECUTE_FLOW = QStringLiteral("executeFlow");
inline const QString FILLING_DATA = QStringLiteral("fillingData");
inline const QString COLLECT_TODO = QStringLiteral("collectTodo");
inline const QString CHANGE_TAB = QStringLiteral("changeTab");
inline const QString CLOSE_TAB = QStringLiteral("closeTab");
inline const QString START_RECORD = QStringLiteral("startRecord");
