#pragma once

#include "model/Handbook.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class DialogTitleWidget;
class QMovie;
class HandbookUploadJob;

namespace Ui
{
class HandbookUploadDialog;
}

// Sends the operation handbook (a Word file) of a business system to the
// handbook server and follows the server's processing of it until it ends.
// One instance lives for the whole run and is hidden between uses.
//
// The network work runs on one worker thread per upload. The worker gets a
// snapshot of everything it sends (taken on the GUI thread before it starts)
// and hands every visible effect back to the GUI thread; effects of an upload
// that is no longer the current one are dropped. A worker polls only once
// the row of its upload is stored. Starting a newer upload cancels the older
// one without waiting for it; the end of the event loop and the destructor
// cancel and join every worker.
class HandbookUploadDialog : public QDialog
{
    Q_OBJECT
public:
    // The handbook server: the host of the assistant server's second
    // candidate, port 8000.
    static const QString DEFAULT_SERVER_ADDRESS;
    // Handbooks larger than this are refused before they are read and encoded.
    static constexpr qint64 MAX_HANDBOOK_BYTES = 64LL * 1024 * 1024;
    // Waits of the polling loop, in milliseconds.
    static constexpr int POLL_INTERVAL_MS = 3000;
    static constexpr int FINISH_STEP_MS = 3000;
    static constexpr int DONE_STEP_MS = 1000;

    explicit HandbookUploadDialog(QWidget* parent = nullptr);
    ~HandbookUploadDialog() override;

    // Called with true on the GUI thread right after the success page shows.
    void setUploadCallback(std::function<void(bool)> callback);
    // Empties the form, asks for a handbook file and shows the dialog with its
    // names filled in; stays hidden when no file is chosen.
    void openFileAndShow();

    // The handbook server address (scheme, host and port) and the polling
    // waits; tests point them at a local server and shorten them.
    void setServerAddress(const QString& address, int pollMs = POLL_INTERVAL_MS, int finishMs = FINISH_STEP_MS,
                          int doneMs = DONE_STEP_MS);

    // The page shown: 0 form, 1 progress, 2 success, 3 failure.
    int currentPage() const;
    // The row stored for the current upload (empty before the store).
    Handbook storedHandbook() const { return handbook_; }

private slots:
    void on_pushButtonUpload_clicked();
    void on_pushButtonTaskAgent_clicked();

private:
    // Hides the dialog. The form has no such button, so this is no slot:
    // as a slot, connecting by name would warn about the missing widget.
    void on_pushButtonOk_clicked();
    friend class HandbookUploadJob;

    void switchTabWidget(int index);
    void startUploadThread();
    // Stores the row of the current upload; false (failure page shown) when
    // the store fails.
    bool createHandbook();
    void updateUpload(int progress, const QString& text);
    void showFailure(const QString& description);
    void showSuccess();
    void endCurrentUpload();
    void cancelWorkers(bool join);

    QString taskId_;
    QString filePath_;
    QString baseUrl_;
    QString systemName_;
    QString systemUrl_;
    QString fileName_;
    QString fileContent_;
    Handbook handbook_;
    QMovie* movie_ = nullptr;
    Ui::HandbookUploadDialog* ui_ = nullptr;
    DialogTitleWidget* titleWidget_ = nullptr;
    std::function<void(bool)> uploadCallback_;

    int pollMs_ = POLL_INTERVAL_MS;
    int finishMs_ = FINISH_STEP_MS;
    int doneMs_ = DONE_STEP_MS;
    // Which upload the dialog follows; effects of any other are dropped.
    quint64 generation_ = 0;
    bool currentEnded_ = true;

    struct Worker
    {
        std::shared_ptr<HandbookUploadJob> job;
        std::thread thread;
    };
    std::vector<Worker> workers_;
};
