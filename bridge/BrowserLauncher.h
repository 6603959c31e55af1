#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QThread;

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
