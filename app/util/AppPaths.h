#pragma once

#include <QString>

// Every folder, file name and port of the program in one place. Code that opens
// a path or a port takes it as a parameter with one of these as its default, so
// tests can run against a temporary HOME and free ports.
namespace AppPaths
{
// Relative to the user's home folder.
inline const char* const DATA_ROOT = "/.orvin/orvin-velmora";
inline const char* const LOG_DIR = "/.orvin/orvin-velmora/logs";
inline const char* const DB_DIR = "/.orvin/orvin-velmora/data";
inline const char* const DB_FILE_NAME = "VelmoraDB.db";
// Short-lived files of this user (such as the text of a PDF being read):
// kept out of the shared /tmp, since they hold personal data.
inline const char* const TEMP_DIR = "/.orvin/orvin-velmora/tmp";
inline const char* const LOG_FILE_PREFIX = "/file-velmora-";
inline const char* const LOG_FILE_SUFFIX = ".log";

// Beside the program.
inline const char* const EXTENSION_DIR_NAME = "velmora-chrome-plugin";
inline const char* const SCREENSHOT_DIR_NAME = "temp";
inline const char* const HANDBOOK_FILE_NAME = "orvin-velmora-handbook.pdf";

// Qt's own Chinese texts (standard buttons, file dialogs), in Qt's
// translations folder.
inline const char* const QT_TRANSLATION_NAME = "qtbase_zh_CN";

// The single-instance key (local socket name); each user's copy listens
// under it followed by "-" and the user's uid (singleInstanceKey()), in the
// user's private data folder (singleInstanceDir()).
inline const char* const SINGLE_INSTANCE_KEY = "velmora";

// Ports of the extension's channels.
constexpr quint16 HTTP_PORT = 15500;
constexpr quint16 WEBSOCKET_PORT = 33568;
constexpr quint16 UDP_PORT = 15550;

// The home folder (read anew each time, so a test's HOME is honoured).
QString home();
QString logDir();
QString dataDir();
QString databasePath();
QString tempDir();

// The single-instance key of this process's user: SINGLE_INSTANCE_KEY, "-",
// the uid. Users of one machine never share it.
QString singleInstanceKey();
// Where the single-instance socket and its lock file are: the data root
// (owner-only), not the shared temporary folder.
QString singleInstanceDir();

// Creates the folder and any missing parents; folders this program creates
// are readable by their owner only, since the log and the database hold
// personal data. An existing folder that this user owns is made owner-only
// too (one owned by another user is left as it is). Returns whether the
// folder exists afterwards.
bool ensurePrivateDir(const QString& path);
}
