#pragma once

#include <QString>
#include <QStringList>

// Names of the installed browser products and of the desktop tools, kept in
// one place. They are the products' own names, not choices of this program.
namespace BrowserNames
{
// The QAX trusted browser: executable and window title.
inline const char* const QAX_EXECUTABLE = "qaxbrowser";
inline const char* const QAX_WINDOW_TITLE = "奇安信可信浏览器";
// Its vendor folder under /opt (named after the vendor's web domain) and its
// package folder under /opt/apps (the reverse-domain package identifier).
inline const char* const QAX_VENDOR_DIR = "qianxin.com";
inline const char* const QAX_PACKAGE_DIR = "com.qianxin.qaxbrowser";
inline const char* const QAX_INSTALL_ROOT = "/opt/";
inline const char* const QAX_PACKAGE_ROOT = "/opt/apps/";

// The 360 secure browser: executable (its package identifier) and process name.
inline const char* const BROWSER_360_EXECUTABLE = "com.360.browser-stable";
inline const char* const BROWSER_360_PROCESS = "browser360";

inline const char* const HT_EXECUTABLE = "htbrowser";
inline const char* const CHROMIUM_EXECUTABLE = "chromium-browser";
inline const char* const DEFAULT_EXECUTABLE = "browser";

inline const char* const XDOTOOL = "xdotool";
inline const char* const WMCTRL = "wmctrl";

inline const char* const LOAD_EXTENSION_ARG = "--load-extension=";

// What QSysInfo::kernelType() says on Windows, where Chrome is opened.
inline const char* const WINDOWS_KERNEL = "winnt";

// The process table: one folder per process, holding the file with the
// process's name (the name ps shows).
inline const char* const PROC_DIR = "/proc";
inline const char* const PROC_NAME_FILE = "comm";
}

// Launches a supported browser with the extension loaded, tells whether one
// is running and brings its window to the front. GUI thread only.
class BrowserUtil
{
public:
    BrowserUtil() = default;

    // Browser-type codes stored in Flow.browser_type.
    static const QString BROWSER_QAX;
    static const QString BROWSER_HT;
    static const QString BROWSER_CHROM;
    static const QString BROWSER_360;
    static const QString BROWSER_DEFAULT;

    // The extension folder beside the program.
    static QString getPluginPath();

    // Starts the program detached (DetachedProcess), without a shell, in
    // this program's environment with GTK_MODULES set to the empty text.
    static bool startProcess(const QString& program, const QStringList& arguments);

    // Opens the QAX browser at the address, else the 360 browser (Chrome on
    // a Windows kernel). The type is not read.
    static void openBrowser(QString& browserType, const QString& url);

    static bool openQAXBrowser(const QString& url);
    static bool open360Browser(const QString& url);
    static bool openHTBrowser(const QString& url);
    static bool openChrome(const QString& url);
    static bool openDefaultBrowser(const QString& url);
    static bool openWinChrome(const QString& url);

    // Whether a 360 or QAX browser process is running. The type is not read.
    // `procDir` is the process table (a fixture folder in tests).
    static bool isBrowserRunning(QString& browserType, const QString& procDir = processTable());

    // Whether the name of a running process contains `processName` (case
    // counts), as a line of "ps -e" would. The names are read from the process
    // table's files, which costs no child process and no wait: this runs on
    // the GUI thread.
    static bool processExist(const QString& processName, const QString& procDir = processTable());

    // The process table read when none is given (BrowserNames::PROC_DIR
    // unless set; tests of the callers set a fixture folder).
    static QString processTable();
    static void setProcessTable(const QString& procDir);

    // Raises the browser window; lower-cases the type in place.
    static void windowraise(QString& browserType);

    // The fixed install paths of the QAX browser, tried before any search.
    static QStringList qaxInstallPaths();
    static void setQaxInstallPaths(const QStringList& paths);

    // The browser arguments for an address: the extension, then the address
    // when it is safe to hand to the browser's command line. An address that
    // starts with "-" (it would be read as a switch) or holds white space or
    // control characters is left out and the refusal is logged.
    static QStringList browserArguments(const QString& url);
    static bool isSafeAddress(const QString& url);

private:
    static bool openFoundBrowser(const QString& executableName, const QString& notFoundText, const QString& url);
};
