#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QThread;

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
inline const char* const PS = "ps";

inline const char* const LOAD_EXTENSION_ARG = "--load-extension=";

// How long the process list may take.
constexpr int PS_TIMEOUT_MS = 30000;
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

    // Starts the program detached, without a shell, in this program's
    // environment with GTK_MODULES set to the empty text.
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
    static bool isBrowserRunning(QString& browserType);

    // Whether a line of "ps -e" contains the name.
    static bool processExist(const QString& processName);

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

// Opens the browser for a run without freezing the program: when no install
// path of a browser is known, the search of the search roots runs on a worker
// thread (which touches no widget and no database), and the browser opens, or
// the not-found box appears, once it has ended. A search that found nothing
// is remembered as ExecutableFinder does. GUI thread; one instance, owned by
// the application, which cancels and joins its search before the program ends.
class BrowserLauncher : public QObject
{
    Q_OBJECT
public:
    static BrowserLauncher* instance();
    ~BrowserLauncher() override;

    // Opens the browser at each address in turn (QAX, else 360; Chrome on a
    // Windows kernel), then raises its window when `raise` is set. A browser
    // that is not found shows one box for the whole call, without waiting.
    void open(const QStringList& urls, const QString& browserType, bool raise = true);

    // Whether a search is running on the worker thread.
    bool isSearching() const { return worker != nullptr; }

    // Cancels a running search, joins its thread and forgets the openings
    // waiting for it (the program is ending).
    void shutdown();

signals:
    // One call of open() has been served (browser started, or not found).
    void served();

private:
    explicit BrowserLauncher(QObject* parent);

    // The QAX browser first; the 360 browser when it is not found or fails.
    enum Stage { QAX_STAGE, STAGE_360 };
    struct Opening
    {
        QStringList urls;
        QString browserType;
        bool raise = true;
        Stage stage = QAX_STAGE;
    };

    void serve(const Opening& opening);
    void finish(const Opening& opening);
    void startSearch(const QString& name);
    void onSearchDone(int search, const QString& name, const QString& path, bool cancelled);

    QList<Opening> waiting; // openings that wait for the running search
    QThread* worker = nullptr;
    int searchNumber = 0; // tells a result of an earlier, cancelled search apart
    std::atomic_bool cancel{false};
};
